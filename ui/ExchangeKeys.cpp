/*
 * Makes F5, anywhere in the form's window, click SpeedButton1 instead of calling the fetch itself,
 * so a disabled button disables the key too.
 */
#include "ui/ExchangeKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>

#include "ui/TForm1.h"

namespace kodrun {

void InstallExchangeKeys(TForm1& form) {
    auto* fetchKey = new QShortcut(QKeySequence(Qt::Key_F5), &form);
    fetchKey->setObjectName(QStringLiteral("FetchShortcut"));
    fetchKey->setContext(Qt::WindowShortcut);
    QObject::connect(fetchKey, &QShortcut::activated, &form,
                     [&form] { form.SpeedButton1->click(); });
}

}  // namespace kodrun
