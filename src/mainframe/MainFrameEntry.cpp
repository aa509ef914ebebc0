// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The main frame module's entry: the one symbol it exports.
#include "browser/BrowserEngine.h"
#include "mainframe/MainForm.h"
#include "MainFrameInterface.h"

#include <QPointer>

namespace {

using kelvo::AppContext;
using kelvo::BrowserEngine;
using kelvo::MainForm;

// What the module made for the program: the browser engine, and the main frame once shown.
class MainFrameModule final : public kelvo::MainFrameModuleInterface
{
public:
    explicit MainFrameModule(AppContext &context) : m_context(context) {}
    ~MainFrameModule() override
    {
        // The frame, its views and pages go before the engine and its profile.
        delete m_frame;
    }

    void warmUp() override
    {
        if (!m_frame)
            engine().warmUp();
    }
    void showMainFrame() override
    {
        if (!m_frame) {
            m_frame = new MainForm(m_context, engine());
            m_frame->setAttribute(Qt::WA_DeleteOnClose);
            m_frame->load();
        }
        m_frame->show();
        // The frame holds the profile now.
        engine().endWarmUp();
    }

private:
    BrowserEngine &engine()
    {
        if (!m_engine)
            m_engine = std::make_unique<BrowserEngine>(m_context);
        return *m_engine;
    }

    AppContext &m_context;
    std::unique_ptr<BrowserEngine> m_engine;
    QPointer<MainForm> m_frame;
};

} // namespace

extern "C" Q_DECL_EXPORT kelvo::MainFrameModuleInterface *
kelvo_mainframe_entry(int version, kelvo::AppContext &context)
{
    if (version != kelvo::MainFrameInterfaceVersion)
        return nullptr;
    return new MainFrameModule(context);
}
