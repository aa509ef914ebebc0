// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/Inet.h"
#include "PageCatalogue.h"

#include <QMainWindow>

#include <memory>

class QFrame;
class QMdiArea;

namespace kelvo {

class BrowserProfile;
class BrowserView;
class WebForm;

// The main frame after sign-in: the menu bar of the page catalogue, the content view as its
// only child and the news strip along the bottom edge. It stays maximized, and its closing
// sends the quit notice.
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    // The quit notice's transfer control waits transferTimeoutMs at most.
    explicit MainForm(QWidget *parent = nullptr, int transferTimeoutMs = Inet::DefaultTimeoutMs);
    ~MainForm() override;
    void runLoad() { MDIForm_Load(); }

    void MDIForm_Load();
    void MDIForm_Resize();
    void MDIForm_Unload();

    void zhengce_Click();
    void YuJin_Click();
    void ShiZhan_Click();
    void CaoPan_Click();
    void LeiDa_Click();
    void LieGu1_Click();
    void LieGu2_Click();
    void LeiGu_Click();
    void JieMi_Click();
    void Zhanji_Click();
    void YouJian_Click();
    void SheZhi_Click();
    void BangZhu_Click();

    // The content view and the news strip exist once the load has passed the guard.
    WebForm *webForm() const { return m_webForm; }
    BrowserView *gundong() const { return m_gundong; }
    QMdiArea *workArea() const { return m_workArea; }
    QWidget *Picture1() const { return m_picture1; }
    QFrame *StatusBar1() const { return m_statusBar1; }
    Inet &Inetout() const { return *m_inetout; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenu();
    void ShowCataloguePage(MenuItem item);

    std::shared_ptr<BrowserProfile> m_profile;
    QMdiArea *m_workArea = nullptr;
    QWidget *m_picture1 = nullptr;
    QFrame *m_statusBar1 = nullptr;
    BrowserView *m_gundong = nullptr;
    Inet *m_inetout = nullptr;
    WebForm *m_webForm = nullptr;
    bool m_unloading = false;
};

} // namespace kelvo
