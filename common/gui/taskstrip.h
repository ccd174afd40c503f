// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUrl;

namespace gui {

// The task strip of the operation tests (FileTask, SheetTask): the text of the task shown,
// the red instruction line over its first lines, and the light-blue bottom panel with
// "上一题", "下一题", "完成交卷" and "打开文件夹", which opens the work folder in the file
// manager. The program's main window holds it and connects "完成交卷" to its hand-in.
class TaskStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TaskStrip(QWidget* parent = nullptr);

    QPlainTextEdit* Memotitle;
    QLabel* StaticTextshuoming;
    QWidget* Panel;
    QPushButton* ButtonPrior;
    QPushButton* ButtonNext;
    QPushButton* BitBtnEndExam;
    QPushButton* ButtonOpenFolder;

    // The number of the task shown, from 1; 0 before there are tasks.
    int TaskNo = 0;

    // Shows the first of these task texts.
    void setTasks(const QStringList& titles);
    int taskCount() const { return int(m_titles.size()); }

    // The instruction line; it grows to show a long folder path whole, up to the strip's width.
    void setInstruction(const QString& text);
    // The folder "打开文件夹" opens; the button works once there is one.
    void setFolder(const QString& path);
    const QString& folder() const { return m_folder; }

    // Where the two programs differ in their design.
    void setEndExamGeometry(const QRect& rect);
    void setInstructionPos(const QPoint& pos);

    // Test hook: opens folders instead of the desktop's file manager; empty restores it.
    using FolderOpener = std::function<bool(const QUrl&)>;
    static void setFolderOpener(FolderOpener opener);

    void ButtonPriorClick();
    void ButtonNextClick();
    void ButtonOpenFolderClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTask();
    void fitInstruction();

    QStringList m_titles;
    QString m_folder;
    QPoint m_instructionPos{2, 8};
};

} // namespace gui
