#pragma once
// Starting the real main window in the Qt Test programs.

#include "app/ui/Unit1.h"

#include <QCoreApplication>
#include <QSize>
#include <QStringList>
#include <QtTest>
#include <memory>

inline QString TestPicture()
{
    return QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/orientation_1.jpg");
}

// A shown window with messages that don't block, once its start-up has run; null if either never happens.
inline std::unique_ptr<TForm1> MakeWindow(const QStringList &arguments = {}, QSize size = QSize(1200, 800))
{
    auto form = std::make_unique<TForm1>(arguments);
    form->setModalMessages(false);
    form->resize(size);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    if (!QTest::qWaitFor([&] { return form->startupDone(); }, 5000))
        return nullptr;
    QCoreApplication::processEvents();
    return form;
}
