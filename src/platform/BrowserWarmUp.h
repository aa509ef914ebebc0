#pragma once

namespace kelvo::BrowserWarmUp {

// A hidden page on about:blank, made while the user types at the sign-in window: it starts the
// browser engine and its helper process, so the main frame's first page loads at once.
// The page uses the windows' persistent browser profile only while no other copy runs its main
// frame or warms that profile; otherwise an off-the-record profile, since the persistent one
// is not safe in two processes. A warm persistent profile is let go as soon as another copy
// takes the single-instance name.
// Released when the main frame has taken the profile over, or at the latest before the
// application goes (pages must go before their profile).
void start();
void release();
// For the main frame, which holds the single-instance name, before it opens the persistent
// profile: waits until another copy that warmed that profile has let go of it (a few seconds
// at most). Windows keep painting meanwhile; input waits.
void awaitOtherCopies();

} // namespace kelvo::BrowserWarmUp
