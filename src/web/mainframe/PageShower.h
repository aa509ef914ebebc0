// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ShownPage.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace kelvo {

class AppContext;
class BrowserView;

// Shows pages of the catalogue in one view and remembers which one it shows. Trying again the
// address of it that could not be reached (the notice's link, F5) shows it afresh, with a new
// stamp and its headers, as a new choice of it would; any other address is tried as it was.
class PageShower : public QObject
{
    Q_OBJECT
public:
    PageShower(AppContext &context, BrowserView *view);
    // What starts the view's navigations (the view's own unless set): its host may hold one back.
    using Navigator = std::function<void(const QString &address, const QString &extraHeaders)>;
    void setNavigator(Navigator navigator) { m_navigator = std::move(navigator); }

    void show(const ShownPage &page);
    // The page shown, composed afresh; nothing when the view shows none of the catalogue.
    void showAgain();
    // The view goes to an address of the caller's: it shows no page of the catalogue now.
    void forget();
    std::optional<ShownPage> shown() const { return m_shown; }

private:
    bool retry(const QUrl &failed);

    AppContext &m_context;
    BrowserView *m_view;
    Navigator m_navigator;
    std::optional<ShownPage> m_shown;
    QUrl m_address; // as composed for the page shown
};

} // namespace kelvo
