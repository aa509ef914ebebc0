#include "MainForm.h"

#include "service/SoftConst.h"

namespace kelvo {

MainForm::MainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(SoftConst::FrameCaption);
    setWindowState(Qt::WindowMaximized);
}

void MainForm::MDIForm_Load() {}

} // namespace kelvo
