#pragma once

namespace kelvo::BrowserWarmUp {

// A hidden page on about:blank in the windows' browser profile, made while the user types at
// the sign-in window: it starts the browser engine and its helper process, so the main frame's
// first page loads at once. Released when the main frame has taken the profile over, or at the
// latest before the application goes (pages must go before their profile).
void start();
void release();

} // namespace kelvo::BrowserWarmUp
