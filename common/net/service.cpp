// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/service.h"

#include "core/failure.h"
#include "core/perthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace net {

namespace {

QByteArray normalisedPin(const QString& text)
{
    QByteArray hex = text.trimmed().toLatin1().toLower();
    hex.replace(':', "");
    return hex;
}

// A service that says so in a header waits at most this long before the next try.
constexpr int kMaxRetryAfterMs = 30000;
// How long a service whose try timed out is passed over: a machine that died (a failover)
// would otherwise cost every request its whole timeout whenever the other one is away.
constexpr qint64 kSilentMs = 30000;

} // namespace

QString unreachableText()
{
    return u"与考试服务器的连接中断了，正在恢复连接，请稍后再试。"_s;
}

struct Service::Exchange
{
    QString name;
    QByteArray body;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(const Result&)> done;
    int timeoutMs = 0;
    int tried = 0;     // endpoints of the list tried or passed over so far
    int first = 0;     // where this exchange began in the list
    int answered = -1; // the first endpoint that answered at all (a 5xx)
    int index = 0;     // the endpoint of this try
    Result last;
};

Service& Service::instance()
{
    // One per thread that asks; in practice the main thread of a station program, where the
    // application owns it.
    QPointer<Service>& service = core::perThread<QPointer<Service>>();
    if (!service) {
        QObject* owner = QCoreApplication::instance();
        if (owner && owner->thread() != QThread::currentThread())
            owner = nullptr;
        service = new Service(owner);
    }
    return *service;
}

Service::Service(QObject* parent) : QObject(parent)
{
    // A proxy of the environment is never the lab's way to its service.
    m_nam.setProxy(QNetworkProxy::NoProxy);
    m_nam.setAutoDeleteReplies(false);
    m_clock.start();
}

void Service::configure(const core::Settings& settings, const QString& program)
{
    m_endpoints = parseEndpoints(settings.service);
    m_preferred = 0;
    m_silentUntil = QList<qint64>(m_endpoints.size(), 0);
    m_classroom = settings.classroom;
    m_program = program;
    m_pin = normalisedPin(settings.serviceCertificateSha256);
    // A kept connection was trusted under the settings before.
    m_nam.clearConnectionCache();
}

void Service::post(const QString& name, const QJsonObject& body, QObject* context,
                   std::function<void(const Result&)> done, int timeoutMs)
{
    auto x = std::make_shared<Exchange>();
    x->name = name;
    QJsonObject full = body;
    if (!full.contains(u"classroom"_s))
        full.insert(u"classroom"_s, m_classroom);
    x->body = QJsonDocument(full).toJson(QJsonDocument::Compact);
    x->context = context;
    x->hasContext = context != nullptr;
    x->done = std::move(done);
    x->timeoutMs = timeoutMs > 0 ? timeoutMs : m_timeoutMs;
    x->first = m_preferred;
    if (m_endpoints.isEmpty()) {
        Result r;
        r.text = u"本机的设置文件没有写考试服务器（[Server] 的 Service），请找老师处理"_s;
        // Asynchronous like every other outcome, so callers need no second path.
        QTimer::singleShot(0, this, [x, r] {
            if (!x->hasContext || x->context)
                x->done(r);
        });
        return;
    }
    x->last.text = unreachableText();
    tryNext(x);
}

bool Service::silent(int index) const
{
    return m_silentUntil.value(index) > m_clock.elapsed();
}

void Service::tryNext(const std::shared_ptr<Exchange>& x)
{
    const int n = int(m_endpoints.size());
    bool someoneAnswers = false;
    for (int i = 0; i < n; ++i)
        someoneAnswers = someoneAnswers || !silent(i);
    while (x->tried < n) {
        x->index = (x->first + x->tried) % n;
        if (!someoneAnswers || !silent(x->index)) {
            attempt(x);
            return;
        }
        ++x->tried; // passed over
    }
    // Any answer at all, even "no database", beats a machine that does not answer: after a
    // failover the dead one would cost every request its whole timeout first.
    if (x->answered >= 0)
        m_preferred = x->answered;
    if (!x->hasContext || x->context)
        x->done(x->last);
}

void Service::attempt(const std::shared_ptr<Exchange>& x)
{
    const Endpoint& e = m_endpoints.at(x->index);
    QUrl url;
    url.setScheme(m_pin.isEmpty() ? u"http"_s : u"https"_s);
    url.setHost(e.host);
    url.setPort(e.port);
    url.setPath(u"/api/"_s + x->name);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("X-Tandrel-Program"), m_program.toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(x->timeoutMs);
    QNetworkReply* reply = m_nam.post(request, x->body);
    if (!m_pin.isEmpty()) {
        // The certificate is trusted for its fingerprint alone: a lab has no CA of its own.
        const QByteArray pin = m_pin;
        connect(reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>&) {
            const QByteArray got =
                reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
            if (got.toHex() == pin)
                reply->ignoreSslErrors();
        });
        connect(reply, &QNetworkReply::encrypted, reply, [reply, pin] {
            const QByteArray got =
                reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
            if (got.toHex() != pin)
                reply->abort();
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, x] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool transportFailed = !status.isValid();
        Result r = interpret(status.toInt(), reply->readAll(), reply->rawHeader("Retry-After"),
                             transportFailed);
        const QNetworkReply::NetworkError error = reply->error();
        const bool timedOut = transportFailed && (error == QNetworkReply::TimeoutError ||
                                                  error == QNetworkReply::OperationCanceledError);
        if (x->index < m_silentUntil.size())
            m_silentUntil[x->index] = timedOut ? m_clock.elapsed() + kSilentMs : 0;
        ++x->tried;
        if (r.kind == Result::Kind::Unreachable) {
            // The next service of the list may have what this one lacks.
            if (!transportFailed && x->answered < 0)
                x->answered = x->index;
            x->last = r;
            tryNext(x);
            return;
        }
        m_preferred = x->index;
        if (!x->hasContext || x->context)
            x->done(r);
    });
}

Result Service::interpret(int status, const QByteArray& body, const QByteArray& retryAfter,
                          bool transportFailed)
{
    Result r;
    r.status = transportFailed ? 0 : status;
    if (transportFailed || status >= 500 || status < 200) {
        r.kind = Result::Kind::Unreachable;
        r.text = unreachableText();
        return r;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    r.body = doc.object();
    if (status == 200) {
        if (!doc.isObject()) {
            r.kind = Result::Kind::Unreachable;
            r.text = unreachableText();
            return r;
        }
        r.kind = Result::Kind::Ok;
        return r;
    }
    if (status == 429) {
        r.kind = Result::Kind::Busy;
        bool ok = false;
        const int seconds = retryAfter.trimmed().toInt(&ok);
        r.retryAfterMs = ok && seconds > 0 ? std::min(seconds * 1000, kMaxRetryAfterMs) : 1000;
        r.text = u"考试服务器正忙，请稍候。"_s;
        return r;
    }
    r.kind = Result::Kind::Refused;
    r.text = r.body.value(u"error"_s).toString();
    if (r.text.isEmpty())
        r.text = u"考试服务器拒绝了这个请求（%1）。"_s.arg(status);
    return r;
}

QJsonObject call(const QString& name, const QJsonObject& body, int timeoutMs)
{
    // A busy service is asked again a few times before the handler gives up.
    for (int round = 0;; ++round) {
        Result result;
        QEventLoop loop;
        Service::instance().post(
            name, body, &loop,
            [&](const Result& r) {
                result = r;
                loop.quit();
            },
            timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        switch (result.kind) {
        case Result::Kind::Ok:
            return result.body;
        case Result::Kind::Refused:
            throw core::Refused(result.text);
        case Result::Kind::Unreachable:
            throw core::ConnectionLost(result.text);
        case Result::Kind::Busy:
            if (round >= 3)
                throw core::ConnectionLost(result.text);
            QEventLoop pause;
            QTimer::singleShot(result.retryAfterMs, &pause, &QEventLoop::quit);
            pause.exec(QEventLoop::ExcludeUserInputEvents);
            break;
        }
    }
}

QJsonValue value(const QJsonObject& o, const QString& name)
{
    const auto exact = o.constFind(name);
    if (exact != o.constEnd())
        return *exact;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return *it;
    return QJsonValue(QJsonValue::Undefined);
}

QString text(const QJsonObject& o, const QString& name)
{
    const QJsonValue v = value(o, name);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    default:
        return {};
    }
}

} // namespace net
