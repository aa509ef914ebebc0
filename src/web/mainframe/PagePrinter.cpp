// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PagePrinter.h"

#include "browser/BrowserLogging.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace kelvo {

PagePrinter::PagePrinter(QWebEngineView *view)
    : QObject(view), m_view(view), m_dialog(&PagePrinter::askWithPrintDialog)
{
    connect(view, &QWebEngineView::printFinished, this, &PagePrinter::finish);
    connect(view, &QWebEngineView::pdfPrintingFinished, this,
            [this](const QString &, bool ok) { finish(ok); });
}

void PagePrinter::finish(bool ok)
{
    if (!m_printer)
        return;
    if (!ok)
        qCWarning(lcBrowser) << "the page could not be printed";
    m_printer.reset();
    emit printed(ok);
}

PagePrinter::~PagePrinter() = default;

bool PagePrinter::askWithPrintDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void PagePrinter::print()
{
    if (m_printer)
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(m_view->title());
    if (!m_dialog(m_view->window(), *printer))
        return;
    m_printer = std::move(printer);
    if (m_printer->outputFormat() == QPrinter::PdfFormat &&
        !m_printer->outputFileName().isEmpty()) {
        m_view->printToPdf(m_printer->outputFileName(), m_printer->pageLayout(),
                           m_printer->pageRanges());
        return;
    }
    // The view renders the page to a PDF of its own first, then onto the printer, which must
    // stay until it has finished.
    m_view->print(m_printer.get());
}

} // namespace kelvo
