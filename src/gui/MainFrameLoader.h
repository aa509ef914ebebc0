// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "signin/MainFrameOpener.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLibrary;
class QOpenGLContext;
class QWidget;

namespace kelvo {

class AppContext;
class MainFrameModuleInterface;

// The end of a copy that another copy's main frame refused: at once, with code 0, no window's
// unload handling and nothing more sent.
[[noreturn]] KELVO_GUI_EXPORT void endProgramAtOnce();

// The main frame and all of Qt WebEngine live in a module of their own, so the program starts
// without WebEngine's libraries and without the OpenGL context that WebEngine wants at start.
// The loader loads the module while the user types at the sign-in window, or at the latest
// when the sign-in has succeeded, and owns what the module made: it goes before the loader.
class KELVO_GUI_EXPORT MainFrameLoader : public QObject, public MainFrameOpener
{
    Q_OBJECT
public:
    // modulePath: where the module lies (defaultModulePath() for the program).
    MainFrameLoader(AppContext &context, const QString &modulePath, QObject *parent = nullptr);
    ~MainFrameLoader() override;

    // Once window has painted for the first time: the shared OpenGL context, the module, then
    // a hidden page that starts the browser engine, each step in its own turn of the event
    // loop so that typing never stalls.
    void warmUpAfterFirstPaint(QWidget *window);
    // OpenGL is switched off for the program (OpenGLSwitch): the shared context is left unmade
    // and the browser draws in software.
    void setOpenGLSwitchedOff(bool off) { m_openGLOff = off; }

    // Shows the main frame (its load runs first), loading the module now if the warm-up has
    // not. False, with nothing shown, when the module cannot be loaded or is of another
    // interface version. Where another copy runs its main frame, the program ends here.
    bool showMainFrame() override;
    void endSecondCopy() override;
    // What ends the program when another copy runs its main frame: endProgramAtOnce() unless a
    // test puts its own in. One that returns leaves the sign-in window to go on: as after a
    // shown frame when the frame's load refused the copy, with nothing sent when the window
    // refused it before its sign-in.
    void setProgramEnd(std::function<void()> end) { m_endProgram = std::move(end); }
    bool isLoaded() const { return m_module != nullptr; }

    // Beside the program in the build tree, the private library folder of an installation
    // otherwise.
    static QString defaultModulePath();

private:
    bool load();
    void ensureShareContext();
    void warmUpContext();
    void warmUpModule();
    void warmUpPage();
    void inNextTurn(void (MainFrameLoader::*step)());

    AppContext &m_context;
    QString m_modulePath;
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<MainFrameModuleInterface> m_module;
    bool m_warmUpStarted = false;
    bool m_frameShown = false;
    bool m_openGLOff = false;
    std::function<void()> m_endProgram;
};

} // namespace kelvo
