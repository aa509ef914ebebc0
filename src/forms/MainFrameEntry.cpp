// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The entries of the main frame module; the program finds them by name.
#include "FormRef.h"
#include "MainForm.h"
#include "platform/BrowserWarmUp.h"

extern "C" {

Q_DECL_EXPORT void kelvo_mainframe_show()
{
    kelvo::FormRef<kelvo::MainForm>::get().show();
    // The frame holds the profile now.
    kelvo::BrowserWarmUp::release();
}

Q_DECL_EXPORT void kelvo_mainframe_warm_up()
{
    if (!kelvo::FormRef<kelvo::MainForm>::isLoaded())
        kelvo::BrowserWarmUp::start();
}

} // extern "C"
