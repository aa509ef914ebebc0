// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPointer>
#include <Qt>

namespace kelvo {

// The life of a window: a closed window keeps nothing, and any reference to it (a control, or
// showing it) builds it afresh and runs its load handling first. Each form class offers
// runLoad() (its Form_Load or MDIForm_Load) and deletes itself when closed.
template <class Form> class FormRef
{
public:
    static Form &get()
    {
        QPointer<Form> &form = instance();
        if (!form) {
            form = new Form;
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->runLoad();
        }
        return *form;
    }
    static bool isLoaded() { return !instance().isNull(); }
    static Form *ifLoaded() { return instance().data(); }

private:
    static QPointer<Form> &instance()
    {
        static QPointer<Form> form;
        return form;
    }
};

} // namespace kelvo
