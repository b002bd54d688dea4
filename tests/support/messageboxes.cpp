/*
 * Closes modal dialogs from a timer, which keeps firing in the event loop that a dialog's exec()
 * runs while the test's own call is blocked. Every 5 ms look() checks the active modal widget,
 * records it and answers it. The recorded lists stay for the test to read afterwards.
 */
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
    // The hold time counts from the first tick that sees the box; with holdMs 0 the same tick
    // answers it.
    if (box != open) {
        open = box;
        openFor.start();
    }
    if (openFor.elapsed() < holdMs)
        return;
    QStringList buttonTexts;
    QAbstractButton *answer = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        buttonTexts << button->text().remove(QLatin1Char('&'));
        // The box is not yet recorded, so boxes.size() is its index: the second box finds size 1
        // and takes answers.at(1).
        if (boxes.size() < answers.size() && buttonTexts.last() == answers.at(boxes.size()))
            answer = button;
    }
    boxes << Box{box->windowTitle(), box->text(),         box->informativeText(), box->standardButtons(),
                 buttonTexts,        box->parentWidget(), probe ? probe() : false};
    // Forgetting the box lets the same object, shown again, get its own hold time.
    open = nullptr;
    if (!answer)
        answer = box->button(QMessageBox::Ok);
    answer ? answer->click() : box->reject();
}

FileDialogAnswerer::FileDialogAnswerer(const QString &path)
    : path(path)
{
    connect(&timer, SIGNAL(timeout()), this, SLOT(look()));
    timer.start(5);
}

void FileDialogAnswerer::look()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    dialogs << Dialog{dialog->windowTitle(), dialog->acceptMode(), dialog->directory().absolutePath(),
                      dialog->nameFilters()};
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast.
    static_cast<QDialog *>(dialog)->accept(); // the file dialog's own accept, which checks the name
}
