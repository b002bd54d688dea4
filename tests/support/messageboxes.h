// Answers the modal message boxes and file dialogs that slots show, so that a
// test never hangs on one: each box is recorded and then closed with OK, or
// with the button a test names for it; each file dialog is recorded and given
// a file, or cancelled.
#pragma once

#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class BoxAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::StandardButtons buttons;
        // Every button's text, those of its own included, without mnemonics.
        QStringList buttonTexts;
        QWidget *parent;
        // Whatever the test's probe said while the box was open.
        bool probe;
    };

    // Each box stays open for holdMs; the probe runs when it is closed.
    explicit BoxAnswerer(int holdMs = 0, std::function<bool()> probe = {});
    ~BoxAnswerer() override;

    QList<Box> boxes;
    // The texts of all boxes seen, in order.
    QStringList texts() const;
    // The button to click, by its text, box by box; a box beyond the list,
    // or without such a button, is closed with OK, or rejected without one.
    QStringList answers;

private slots:
    void look();

private:
    QTimer timer;
    QPointer<QMessageBox> open;
    QElapsedTimer openFor;
    int holdMs;
    std::function<bool()> probe;
};

class FileDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    // Picks path in every dialog that opens; an empty path cancels.
    explicit FileDialogAnswerer(const QString &path);

    struct Dialog
    {
        QString title;
        QFileDialog::AcceptMode mode;
        QString folder;
        QStringList filters;
    };
    QList<Dialog> dialogs;

private slots:
    void look();

private:
    QTimer timer;
    QString path;
};
