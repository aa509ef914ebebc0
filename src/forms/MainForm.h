#pragma once

#include <QMainWindow>

namespace kelvo {

// The main frame after sign-in.
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainForm(QWidget *parent = nullptr);
    void runLoad() { MDIForm_Load(); }

    void MDIForm_Load();
};

} // namespace kelvo
