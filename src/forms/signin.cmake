# sign-in and sign-up windows
