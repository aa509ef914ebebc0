// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QPrinter;
class QWebEngineView;
class QWidget;

namespace kelvo {

// Prints the page that a view shows (Ctrl+P): Qt's print dialog (in Chinese, as Qt's texts
// are), then the view's own print. A PDF file chosen there is the page's own PDF, which keeps
// its text (the view's print draws pictures of the pages). One at a time; a request while one
// runs is dropped.
class PagePrinter : public QObject
{
    Q_OBJECT
public:
    // Puts the printer's settings to the user: true to print. Tests answer it instead of a
    // person, with a PDF file as the printer.
    using Dialog = std::function<bool(QWidget *parent, QPrinter &printer)>;

    explicit PagePrinter(QWebEngineView *view);
    ~PagePrinter() override;

    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }
    // QPrintDialog, modal over parent.
    static bool askWithPrintDialog(QWidget *parent, QPrinter &printer);

    void print();
    bool isPrinting() const { return m_printer != nullptr; }

signals:
    // The view has printed (or failed to).
    void printed(bool ok);

private:
    void finish(bool ok);

    QWebEngineView *m_view;
    Dialog m_dialog;
    std::unique_ptr<QPrinter> m_printer; // while a print runs
};

} // namespace kelvo
