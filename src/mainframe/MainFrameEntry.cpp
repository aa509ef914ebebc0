// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The main frame module's entry: the one symbol it exports.
#include "browser/BrowserWarmUp.h"
#include "mainframe/MainForm.h"
#include "MainFrameInterface.h"
#include "signin/FormRef.h"

namespace {

class MainFrameModule final : public kelvo::MainFrameModuleInterface
{
public:
    void warmUp() override
    {
        if (!kelvo::FormRef<kelvo::MainForm>::isLoaded())
            kelvo::BrowserWarmUp::start();
    }
    void showMainFrame() override
    {
        kelvo::FormRef<kelvo::MainForm>::get().show();
        // The frame holds the profile now.
        kelvo::BrowserWarmUp::release();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT kelvo::MainFrameModuleInterface *kelvo_mainframe_entry(int version)
{
    if (version != kelvo::MainFrameInterfaceVersion)
        return nullptr;
    return new MainFrameModule;
}
