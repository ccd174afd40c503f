// SPDX-License-Identifier: GPL-3.0-or-later
// The student's theory paper through the exam service on PostgreSQL: building a paper of 200
// questions with 20 pictures of about 50 KB until its closing line is placed, beside the
// service's `paper` request alone; one answer through the client's own path (the journal on
// its thread, then the service), beside the `answer` request alone; a click on an answer
// while the database hangs; the client's peak memory with that paper open.
#include "answerjournal.h"
#include "answerqueue.h"
#include "clientcontext.h"
#include "core/picture.h"
#include "core/sql.h"
#include "formexam.h"
#include "login.h"
#include "net/service.h"
#include "paperstore.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "stats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int kQuestions = 200;
// Has to stay between 1 and kQuestions: fill() divides kQuestions by it and takes a remainder by
// the quotient, which is 10 here and would be 0 with more pictures than questions.
constexpr int kPictures = 20;
constexpr int kPictureBytes = 50 * 1024;
const QString kExam = QStringLiteral("期末");

// A picture of about kPictureBytes: noise over a gradient compresses about as badly as a
// photo or a screenshot of a dialog.
QByteArray picture(QRandomGenerator& random)
{
    int side = 200;
    QByteArray jpeg;
    // At most 12 tries; if none lands within about 7 % of the wanted size, the last one is
    // returned as it is.
    for (int attempt = 0; attempt < 12; ++attempt) {
        QImage image(side * 4 / 3, side, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(60));
                // The remainders keep the channels within 0 to 255, the range QColor accepts, when
                // x or y plus the noise runs past it.
                image.setPixelColor(x, y, QColor((x + n) % 256, (y + n) % 256, (x + y) % 256));
            }
        jpeg = core::picture::encodeJpeg(image, 80);
        const double ratio = double(kPictureBytes) / double(jpeg.size());
        if (ratio > 0.93 && ratio < 1.07)
            break;
        // The bytes grow roughly with the area, so the side is scaled by the root of the missing
        // factor: a first JPEG of 25600 bytes gives ratio 2, and the side goes from 200 to 282.
        side = int(side * std::sqrt(ratio));
    }
    return jpeg;
}

// Stores one classroom, one student and that student's exam rows, and returns the student's id,
// which main() needs for the login and the paper.
int fill()
{
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), kExam},
                          {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                          {QStringLiteral("nowClass"), QStringLiteral("1班")},
                          {QStringLiteral("begintest"), QStringLiteral("开始")}});
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("学生"));
    // A fixed seed, so that runs draw the same noise and the same order numbers and their figures
    // can be compared.
    QRandomGenerator random(2024);
    core::Statement question(
        QStringLiteral("insert into questions (qName, title, A, B, C, D, answer, score, ntype, "
                       "pic) values ('基础', :t, :a, :b, :c, :d, :ans, 2, :ty, :pic)"));
    // max(qID) stands for the question inserted just before, so this has to run right after each
    // question's insert, with nothing else adding questions in between.
    core::Statement exam(
        QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) select :e, :o, :s, max(qID) "
                       "from questions"));
    for (int q = 0; q < kQuestions; ++q) {
        const int type = q % 4;
        // True for q = 0, 10, ... 190, which makes 20 pictures. These q are even, so the pictures
        // fall on types 0 and 2 only.
        const bool withPicture = q % (kQuestions / kPictures) == 0;
        question.exec(
            {{QStringLiteral("t"),
              QStringLiteral("第%1题：下列关于计算机网络的说法中，哪一项是正确的？").arg(q)},
             {QStringLiteral("a"), type == 3 ? QStringLiteral("北京|北京市")
                                             : QStringLiteral("局域网覆盖的地理范围较小")},
             {QStringLiteral("b"),
              type == 3 ? QStringLiteral("上海") : QStringLiteral("广域网只能用于一个城市")},
             {QStringLiteral("c"), type == 3 ? QString() : QStringLiteral("因特网不是广域网")},
             {QStringLiteral("d"), type == 3 ? QString() : QStringLiteral("以上都不对")},
             {QStringLiteral("ans"), type == 1 ? QStringLiteral("AB") : QStringLiteral("A")},
             {QStringLiteral("ty"), type},
             {QStringLiteral("pic"), withPicture ? QVariant(picture(random)) : QVariant()}});
        exam.exec({{QStringLiteral("e"), kExam},
                   {QStringLiteral("o"), int(random.bounded(10000))},
                   {QStringLiteral("s"), sid}});
    }
    return sid;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// One request to the service, waited for; false when it did not succeed.
bool request(const QString& name, const QJsonObject& body, QJsonObject* reply = nullptr)
{
    // The loop is also the context object given to post(). The callback writes to locals of this
    // function by reference, which is sound because exec() holds the function here until the reply
    // has come. The reply has to arrive through the event loop: a quit() before exec() would have
    // no effect.
    QEventLoop loop;
    bool ok = false;
    net::Service::instance().post(name, body, &loop, [&](const net::Result& r) {
        ok = r.ok();
        // Filled after a failure too, so callers test the returned value before they read the
        // reply.
        if (reply)
            *reply = r.body;
        loop.quit();
    });
    loop.exec();
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir journals;
    // A temporary folder, removed when main() returns: the run starts with no journalled answers
    // and leaves none behind.
    client::AnswerJournal::setFolder(journals.path());
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "theory-paper: %s\n", qPrintable(why));
        return 1;
    }
    testdb::connect();
    const int sid = fill();
    client::ClientContext context;
    context.ClassroomKey = QStringLiteral("lab1");
    context.ExamName = kExam;
    context.StudentId = QString::number(sid);

    // As a station does it: through the service, logged in from this computer, so that every
    // read and write meets the service's checks and every answer its record.
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:s, :e)"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), kExam}});
    testservice::start();
    net::Service::instance().configure(core::Settings::load(), QStringLiteral("student"));
    if (!request(QStringLiteral("login"), client::loginRequest(context.StudentId))) {
        std::fprintf(stderr, "theory-paper: the login did not bind\n");
        testservice::stop();
        return 1;
    }
    // Nine samples, of which bench::median takes index 4, the true middle. Each covers the request
    // and the parsing of its reply by paperFrom().
    std::vector<double> query;
    qint64 bytes = 0;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        QJsonObject reply;
        if (!request(QStringLiteral("paper"), client::paper::paperRequest(context.StudentId),
                     &reply)) {
            std::fprintf(stderr, "theory-paper: the paper was refused\n");
            return 1;
        }
        const client::paper::StudentPaper p = client::paper::paperFrom(reply);
        query.push_back(ms(t));
        // The replies carry the same paper, so the picture bytes are summed and the questions
        // counted once, outside the timed part.
        if (i == 0) {
            for (const client::paper::Question& q : p.questions)
                bytes += q.pic.size();
            if (p.questions.size() != kQuestions) {
                std::fprintf(stderr, "theory-paper: %lld questions\n",
                             qlonglong(p.questions.size()));
                return 1;
            }
        }
    }

    std::vector<double> build;
    client::FormExam* open = nullptr;
    for (int i = 0; i < 7; ++i) {
        auto* paper = new client::FormExam(context);
        paper->resize(1280, 960);
        paper->show();
        // Handles the events of showing the window before the clock starts, so that they don't
        // count as building.
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        paper->buildPaper();
        build.push_back(ms(t));
        if (paper->questions().size() != size_t(kQuestions)) {
            std::fprintf(stderr, "theory-paper: %zu questions\n", paper->questions().size());
            return 1;
        }
        // Six papers are deleted after their timing; the seventh stays open for the answers, the
        // click and the memory figure below.
        if (i < 6)
            delete paper;
        else
            open = paper;
    }
    QApplication::processEvents();

    // One answer: a single-choice question answered back and forth, each through the queue.
    client::AnswerQueue* queue = client::AnswerQueue::instance();
    const QString eid = open->questions().front().eid;
    // From the click to the answer stored by the service.
    std::vector<double> write;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        // Connected before submit(), so that a delivery can't slip by unseen.
        const auto c =
            QObject::connect(queue, &client::AnswerQueue::delivered, &loop, &QEventLoop::quit);
        queue->submit({context.StudentId,
                       kExam,
                       eid,
                       false,
                       {i % 2 == 0 ? QStringLiteral("A") : QStringLiteral("C")}});
        // Waits only while something is outstanding: with the answer already delivered, no further
        // signal would come to end the loop.
        if (queue->pending() > 0)
            loop.exec();
        QObject::disconnect(c);
        write.push_back(ms(t));
    }
    if (queue->pending() != 0) {
        std::fprintf(stderr, "theory-paper: %d answers not stored\n", queue->pending());
        return 1;
    }

    // The same request alone, without the journal: what the service's commit costs.
    std::vector<double> alone;
    // The same question, alternating values and number of runs as above, so the difference between
    // the two medians is what the client's queue and journal add. With 2000 samples the 99th
    // percentile is index 1980 of the sorted times.
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        request(QStringLiteral("answer"),
                client::AnswerQueue::request(
                    {context.StudentId,
                     kExam,
                     eid,
                     false,
                     {i % 2 == 0 ? QStringLiteral("A") : QStringLiteral("C")}}));
        alone.push_back(ms(t));
    }

    // A click on an answer while the database behind the service hangs (its processes
    // stopped), until the paper has painted again.
    double hungClick = -1;
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    // execute() waits for the script to end, so the click comes only after the pause has taken
    // effect; without the variable, or with a nonzero exit code, the step is left out.
    if (!ctl.isEmpty() &&
        QProcess::execute(QStringLiteral("sh"), {ctl, QStringLiteral("pause")}) == 0) {
        for (const client::FormExam::QuestionControls& q : open->questions()) {
            if (!q.buttons[1])
                continue;
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(q.buttons[1], Qt::LeftButton, {}, q.buttons[1]->rect().center());
            // repaint() paints before it returns, where update() would only queue the painting and
            // leave it out of the time.
            open->repaint();
            hungClick = ms(t);
            break;
        }
        // Has to come before the wait below: the clicked answer can't be stored while the database
        // is stopped.
        QProcess::execute(QStringLiteral("sh"), {ctl, QStringLiteral("resume")});
        QElapsedTimer drain;
        drain.start();
        // qWait() keeps the event loop running, so replies are still handled; after 60 s the
        // benchmark goes on with whatever is left.
        while (queue->pending() > 0 && drain.elapsed() < 60000)
            QTest::qWait(50);
    }

    std::printf("theory-paper-build.ms: %.1f\n", bench::median(build));
    std::printf("theory-paper-build.rows.ms: %.1f\n", bench::median(query));
    std::printf("theory-paper-build.picture-kb: %.1f\n", double(bytes) / kPictures / 1024.0);
    std::printf("answer-write.pg.ms: %.3f\n", bench::median(write));
    std::printf("answer-write.pg.p99.ms: %.3f\n", bench::percentile(write, 0.99));
    std::printf("answer-write.pg.request-only.ms: %.3f\n", bench::median(alone));
    std::printf("answer-write.pg.request-only.p99.ms: %.3f\n", bench::percentile(alone, 0.99));
    if (hungClick >= 0)
        std::printf("paper-click-hung-server.ms: %.1f\n", hungClick);
#ifdef Q_OS_UNIX
    // ru_maxrss is the highest value since the process started, not the present one; Linux gives
    // it in kilobytes, hence the division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("student.peak-mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
#endif
    std::fflush(stdout);
    // Taken down from the user inwards: the paper, then the queue, while the service still runs,
    // and the database last.
    delete open;
    delete queue;
    testservice::stop();
    testdb::tearDown();
    return 0;
}
