// SPDX-License-Identifier: GPL-3.0-or-later
#include "../client/paperfixtures.h"
#include "../client/tst_typingfixture.h"
#include "clippedtext.h"
#include "ffingering.h"
#include "formexam.h"
#include "formlogin.h"
#include "formmain.h"
#include "fuchinese.h"
#include "support/testservice.h"

#include <QMainWindow>

namespace clipped {

namespace {

// The windows ask the exam service for what they show; this process's client is pointed at
// the sweep's service once, started here unless it runs already.
void needService()
{
    static bool configured = false;
    if (configured)
        return;
    if (!testservice::running())
        testservice::start();
    fixtures::configureClient();
    configured = true;
}

// A typing test with the exam it runs in and the host's controls, freed before them.
struct TypingHolder : QWidget
{
    fixture::Exam exam;
    std::unique_ptr<QWidget> window;
    ~TypingHolder() override { window.reset(); }
};

template <class Typing> std::unique_ptr<QWidget> typing(bool english)
{
    needService();
    auto holder = std::make_unique<TypingHolder>();
    fixture::setUp(holder->exam);
    Typing* w = fixture::open<Typing>(holder->exam, english ? holder->exam.englishHost()
                                                            : holder->exam.chineseHost());
    holder->window.reset(w);
    return holder;
}

struct PaperWindow : QWidget
{
    client::ClientContext context;
    QPointer<client::FormExam> paper;
    ~PaperWindow() override { delete paper.data(); }
};

std::unique_ptr<QWidget> paper()
{
    needService();
    fixtures::addLab();
    const int sid = fixtures::addStudent();
    fixtures::QuestionRow q;
    for (const int ntype : {0, 1, 2, 3}) {
        q.ntype = ntype;
        fixtures::addQuestionFor(sid, ntype, q);
    }
    auto holder = std::make_unique<PaperWindow>();
    holder->context = fixtures::context(sid);
    holder->paper = new client::FormExam(holder->context);
    holder->paper->resize(1000, 700);
    holder->paper->show();
    holder->paper->buildPaper();
    return holder;
}

std::unique_ptr<QWidget> openClient()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    auto w = std::make_unique<client::FormMain>();
    // Shown without its start-up (the classroom check and the login), which the sweep does
    // not need: only where its controls lie.
    w->QMainWindow::setVisible(true);
    return w;
}

} // namespace

QList<Window> programWindows()
{
    return {
        {QStringLiteral("FormMain"), openClient},
        {QStringLiteral("FormLogin"), openClient,
         [](QWidget* w) -> QWidget* { return static_cast<client::FormMain*>(w)->formLogin; }},
        {QStringLiteral("Ffingering"), [] { return typing<client::Ffingering>(true); },
         [](QWidget* w) { return static_cast<TypingHolder*>(w)->window.get(); }},
        {QStringLiteral("FUChinese"), [] { return typing<client::FUChinese>(false); },
         [](QWidget* w) { return static_cast<TypingHolder*>(w)->window.get(); }},
        {QStringLiteral("FormExam"), paper,
         [](QWidget* w) -> QWidget* { return static_cast<PaperWindow*>(w)->paper.data(); }},
    };
}

} // namespace clipped
