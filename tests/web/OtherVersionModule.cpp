// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A main frame module built for an older interface version. Like the real entry it hands back
// nothing to a program of any version but its own, and no program of this build is of that one.
#include "MainFrameInterface.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT kelvo::MainFrameModuleInterface *kelvo_mainframe_entry(int,
                                                                                kelvo::AppContext &)
{
    return nullptr;
}
