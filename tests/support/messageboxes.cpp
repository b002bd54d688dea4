#include "support/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>

BoxAnswerer::BoxAnswerer(int holdMs, std::function<bool()> probe)
    : holdMs(holdMs)
    , probe(std::move(probe))
{
    connect(&timer, SIGNAL(timeout()), this, SLOT(look()));
    timer.start(5);
}

BoxAnswerer::~BoxAnswerer() = default;

QStringList BoxAnswerer::texts() const
{
    QStringList list;
    for (const Box &box : boxes)
        list << box.text;
    return list;
}

void BoxAnswerer::look()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    if (box != open) {
        open = box;
        openFor.start();
    }
    if (openFor.elapsed() < holdMs)
        return;
    boxes << Box{box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget(), probe ? probe() : false};
    open = nullptr;
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
}
