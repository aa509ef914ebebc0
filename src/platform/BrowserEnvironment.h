#pragma once

namespace kelvo {

// Call in main() before QApplication exists. Qt WebEngine needs the application's shared
// OpenGL context, and refuses to start as root unless its sandbox is off: it is switched off
// for root only, never for a normal user.
void prepareBrowserEnvironment();

} // namespace kelvo
