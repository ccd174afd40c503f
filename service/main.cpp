// SPDX-License-Identifier: GPL-3.0-or-later
// examd: the exam service. Serves the station programs over HTTP and alone speaks SQL for them.
#include "config.h"
#include "examdb/check.h"
#include "examdb/commands.h"
#include "instance.h"

#include "core/platform.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTextStream>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Running requests get this long to finish when the service is told to end.
constexpr int kGraceMs = 5000;

// The %1 takes the default settings path, filled in by whoever prints the text.
const char* const kUsage = "用法: examd [--config 文件] [--check]\n"
                           "考试服务: 学生机的程序只连接它, 只有它用数据库的登录.\n"
                           "  --config 文件  设置文件 (默认 %1)\n"
                           "  --check        检查设置文件并连接数据库, 显示结果后退出\n"
                           "  --version      显示版本\n";

// Returns the exit code for --check: 0 only when the certificate, if one is set, loads and the
// database check succeeds, otherwise 1. A certificate that cannot be loaded ends it before the
// database is tried.
int check(const service::Config& c, QTextStream& out, QTextStream& err)
{
    examdb::printSettings(c.path, c.server, out);
    out << u"监听: "_s << c.listenText() << (c.tls() ? u" (HTTPS)"_s : u" (HTTP)"_s) << '\n';
    out << u"数据库连接: %1 个, 语句最长 %2 秒"_s.arg(c.workers).arg(c.statementSeconds) << '\n';
    if (c.tls()) {
        QSslConfiguration tls;
        QString error;
        if (!service::loadTls(c, &tls, &error)) {
            err << error << '\n';
            return 1;
        }
        // What every station's ServiceCertificateSha256 must say.
        out << u"证书 SHA-256: "_s << service::fingerprint(tls.localCertificate()) << '\n';
    }
    return examdb::checkDatabase(c.server, out, err) == examdb::Ok ? 0 : 1;
}

} // namespace

// Exit codes: 2 for wrong arguments, settings or certificate files, 1 when the service cannot
// start or --check fails, otherwise the event loop's own code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"examd"_s);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString path = service::defaultConfigPath();
    bool checkOnly = false;
    const QStringList args = app.arguments().mid(1);
    // Arguments take effect from left to right: --version and --help return as soon as they are
    // reached, and a later --config replaces an earlier one.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--version") {
            out << u"examd "_s << QStringLiteral(TANDREL_VERSION) << '\n';
            return 0;
        }
        if (a == u"--help" || a == u"-h") {
            out << QString::fromUtf8(kUsage).arg(service::defaultConfigPath());
            return 0;
        }
        if (a == u"--check") {
            checkOnly = true;
        } else if (a == u"--config" && i + 1 < args.size()) {
            // The value is consumed here so the loop does not read it as an option. A --config
            // that comes last has no value and falls through to the unknown-argument branch.
            path = args.at(++i);
        } else if (a.startsWith(u"--config="_s)) {
            // 9 is the length of "--config=", so "--config=/a.conf" gives "/a.conf".
            path = a.mid(9);
        } else {
            err << u"examd: 不认识的参数 "_s << a << '\n'
                << QString::fromUtf8(kUsage).arg(service::defaultConfigPath());
            return 2;
        }
    }

    const service::ConfigRead read = service::readConfig(path);
    // Warnings are printed before the errors are looked at, so they show even when the service
    // then refuses to start.
    for (const QString& w : read.warnings)
        err << u"examd: 注意: "_s << w << '\n';
    if (!read.ok()) {
        for (const QString& e : read.errors)
            err << u"examd: "_s << e << '\n';
        return 2;
    }
    // The stream buffers its text, and the event loop below may run for a long time: without this
    // flush the warnings could stay unseen until the process ends.
    err.flush();
    if (checkOnly) {
        const int code = check(read.config, out, err);
        out.flush();
        err.flush();
        return code;
    }

    QString error;
    QSslConfiguration tls;
    // Instance::start() loads the files again for its own use; trying them here first makes a
    // certificate problem exit with 2, like other settings errors, instead of 1.
    if (read.config.tls() && !service::loadTls(read.config, &tls, &error)) {
        err << u"examd: "_s << error << '\n';
        return 2;
    }
    std::unique_ptr<service::Instance> instance = service::Instance::start(read.config, &error);
    if (!instance) {
        err << u"examd: "_s << error << '\n';
        return 1;
    }
    qInfo("examd %s: listening on %s (%s), %d database connections", TANDREL_VERSION,
          qPrintable(read.config.listenText()), read.config.tls() ? "https" : "http",
          read.config.workers);
    // The request only ends the event loop. The actual shutdown runs below, after exec() has
    // returned, on the thread that created the instance.
    core::platform::onTerminationRequest(&app, [] { QCoreApplication::quit(); });
    const int code = app.exec();
    qInfo("examd: ending");
    // On false, worker threads are still running, so quick_exit leaves without running the
    // destructors of local and static objects that those threads might still use.
    if (!instance->stop(kGraceMs)) {
        qWarning("examd: a database connection did not end; exiting without it");
        std::quick_exit(code);
    }
    instance.reset();
    return code;
}
