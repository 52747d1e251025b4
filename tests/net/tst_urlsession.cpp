#include "CapturingTlsServer.h"
#include "PdfFixtures.h"
#include "PortalCaFile.h"
#include "StderrCapture.h"
#include "UrlFailure.h"
#include "UrlSession.h"

#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vk;

namespace {

const int longWait = 60000;

// What a completion handler saw, readable once the task reports completion.
struct Outcome
{
    UrlResponse response;
    QThread *thread = nullptr;
    std::atomic<int> calls{0};
    std::mutex mutex;
    QList<QPair<qint64, qint64>> progress; // received, total
};

UrlSession::CompletionHandler recordInto(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](const UrlResponse &response) {
        outcome->response = response;
        outcome->thread = QThread::currentThread();
        ++outcome->calls;
    };
}

// Over 3 MB that repeat no short pattern, so lost or reordered chunks show.
QByteArray bigBook()
{
    QByteArray book(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < book.size(); ++i)
        book[i] = char((i * 7919) >> 3);
    return book;
}

UrlRequest postRequest(const QString &url, std::optional<QByteArray> body)
{
    return {QUrl(url), 0, 60.0, "POST", std::move(body)};
}

// A loopback port nothing listens on (for as long as nobody takes it again).
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}

class TestUrlSession : public QObject
{
    Q_OBJECT

    TestCertificates m_certificates;
    std::unique_ptr<CapturingTlsServer> m_server;
    UrlSession m_session;

    std::shared_ptr<Outcome> run(UrlSession &session, const UrlRequest &request)
    {
        auto outcome = std::make_shared<Outcome>();
        const std::shared_ptr<UrlTask> task = session.dataTask(request, recordInto(outcome));
        task->resume();
        task->waitForCompletion(longWait);
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_certificates.create(), qPrintable(m_certificates.errorText()));
        UrlSession::setExtraCaCertificates(m_certificates.caCertificates());
        m_server = std::make_unique<CapturingTlsServer>(m_certificates);
        QVERIFY2(m_server->isListening(), qPrintable(m_server->errorText()));
        m_server->setSilent("/silent");
        m_server->setReset("/reset");
        m_server->setAnswer("/unframed", {CapturingTlsServer::Kind::Raw, 0, "1\r\n"});
        m_server->setAnswer("/loop", {CapturingTlsServer::Kind::Sized, 302, {}, "/loop"});
        m_server->setAnswer("/books/big.pdf", bigBook());
    }

    // Every HTTP answer, error statuses included, reaches the handler as data.
    void exchangeIsByteForByte_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        using Body = std::optional<QByteArray>;
        QTest::newRow("form body with reserved characters")
            << Body("user=a+b&c=d%20e=f") << 200 << QByteArray("1\n");
        QTest::newRow("UTF-8 body, error page") << Body(QStringLiteral("user=J\u00f6rg\u20ac").toUtf8()) << 500
                                                << QByteArray("<html>boom</html>");
        QTest::newRow("no body, empty answer") << Body() << 200 << QByteArray();
    }

    void exchangeIsByteForByte()
    {
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        m_server->setAnswer("/adminportal/pdfuserchk.php", answer, status);
        const qsizetype before = m_server->requests().size();
        const QString url = m_server->baseUrl() + "/adminportal/pdfuserchk.php";
        const auto outcome = run(m_session, postRequest(url, body));
        QCOMPARE(outcome->calls.load(), 1);
        QVERIFY(outcome->thread != QThread::currentThread());
        QCOMPARE(outcome->response.data, std::optional<QByteArray>(answer));
        QCOMPARE(outcome->response.statusCode, status);
        QVERIFY(outcome->response.error.isEmpty());
        QCOMPARE(m_server->requests().size(), before + 1);
        const CapturedRequest sent = m_server->requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/adminportal/pdfuserchk.php"));
        QCOMPARE(sent.body, body.value_or(QByteArray()));
        if (body)
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(body.value_or(QByteArray()).size()));
    }

    // Each way of getting no answer has a cause of its own, logged on one line.
    void noAnswerMeansNoData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause"); // how the error begins
        QTest::newRow("certificate of no trusted CA") << "untrusted" << "TLS refused: ";
        QTest::newRow("server never answers") << "silent" << "Timed out";
        QTest::newRow("download stalls") << "download" << "Timed out";
        QTest::newRow("connection reset") << "reset" << "Connection closed or reset by the server";
        QTest::newRow("redirect loop") << "loop" << "Too many redirects";
        QTest::newRow("nobody listening") << "closed" << "Connection refused";
        // Read as data, the bytes of a non-HTTP peer could pass for a portal's answer.
        QTest::newRow("answer without HTTP framing") << "unframed" << "Connection closed or reset by the server";
    }

    void noAnswerMeansNoData()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        std::unique_ptr<CapturingTlsServer> untrusted;
        UrlRequest request = postRequest(m_server->baseUrl() + "/" + kind, QByteArray("user=x"));
        if (kind == "untrusted") {
            untrusted = std::make_unique<CapturingTlsServer>(m_certificates.untrustedCertificatePath(),
                                                             m_certificates.untrustedKeyPath());
            request.url = QUrl(untrusted->baseUrl() + "/adminportal/pdfserverchk.php");
        } else if (kind == "closed") {
            request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/closed").arg(closedPort()));
        } else if (kind == "download") {
            request = UrlRequest();
            request.url = QUrl(m_server->baseUrl() + "/silent");
        }
        request.timeoutInterval = 0.5;

        StderrCapture log;
        UrlSession session; // a fresh one: a connection verified once would be reused
        auto outcome = std::make_shared<Outcome>();
        const std::shared_ptr<UrlTask> task = kind == "download"
            ? session.downloadTask(request.url, {}, recordInto(outcome), UrlSession::kMaxDownloadBytes, 500)
            : session.dataTask(request, recordInto(outcome));
        task->resume();
        QVERIFY(task->waitForCompletion(longWait));
        QCOMPARE(outcome->calls.load(), 1);
        QVERIFY(!outcome->response.data.has_value());
        QVERIFY2(outcome->response.error.startsWith(cause), qPrintable(outcome->response.error));
        const QList<QByteArray> lines =
            log.linesWith("request failed: " + request.httpMethod + " " + request.url.toEncoded());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(outcome->response.error.toUtf8()));
    }

    // Transfers up to their limit (answers: 16 MiB by default) arrive whole, however framed, a
    // download reporting its progress; one byte more and they end without data.
    void sizeLimits_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("sized"); // with a Content-Length, or ended by closing
        QTest::addColumn<qint64>("over"); // bytes past the limit
        QTest::newRow("download at its limit") << true << true << qint64(0);
        QTest::newRow("download one byte over") << true << true << qint64(1);
        QTest::newRow("answer at the limit") << false << true << qint64(0);
        QTest::newRow("answer one byte over") << false << true << qint64(1);
        QTest::newRow("close-delimited answer at the limit") << false << false << qint64(0);
        QTest::newRow("close-delimited answer one byte over") << false << false << qint64(1);
    }

    void sizeLimits()
    {
        QFETCH(bool, download);
        QFETCH(bool, sized);
        QFETCH(qint64, over);
        const QByteArray body = download ? bigBook() : QByteArray(UrlSession::kMaxAnswerBytes + over, 'z');
        const qint64 limit = body.size() - over;
        auto outcome = std::make_shared<Outcome>();
        if (download) {
            const auto progress = [outcome](qint64 received, qint64 total) {
                std::lock_guard lock(outcome->mutex);
                outcome->progress.append({received, total});
            };
            // Nobody keeps a handle to the task: it must still run to completion.
            m_session.downloadTask(QUrl(m_server->baseUrl() + "/books/big.pdf"), progress, recordInto(outcome),
                                   limit)->resume();
            QVERIFY(QTest::qWaitFor([&] { return outcome->calls > 0; }, longWait));
        } else {
            m_server->setAnswer("/huge", {sized ? CapturingTlsServer::Kind::Sized
                                                : CapturingTlsServer::Kind::CloseDelimited, 200, body});
            outcome = run(m_session, postRequest(m_server->baseUrl() + "/huge", QByteArray("u=1")));
        }
        QCOMPARE(outcome->calls.load(), 1);
        QCOMPARE(outcome->response.data.has_value(), over == 0);
        if (over > 0) {
            const QString prefix = download ? "Larger" : "Answer larger";
            QCOMPARE(outcome->response.error, prefix + QStringLiteral(" than %1 bytes").arg(limit));
            return;
        }
        QVERIFY(*outcome->response.data == body);
        if (!download)
            return;
        std::lock_guard lock(outcome->mutex);
        for (qsizetype i = 1; i < outcome->progress.size(); ++i)
            QVERIFY(outcome->progress[i].first > outcome->progress[i - 1].first);
        QCOMPARE(outcome->progress.last(), qMakePair(limit, limit));
    }

    // Cancelled or ended with its session, in flight or never started, a task completes once without data.
    void endedTaskCompletesOnceWithoutData_data()
    {
        QTest::addColumn<bool>("resumeFirst");
        QTest::addColumn<bool>("endSession");
        QTest::newRow("cancelled in flight") << true << false;
        QTest::newRow("cancelled before resuming") << false << false;
        QTest::newRow("session ends in flight") << true << true;
        QTest::newRow("session ended before resuming") << false << true;
    }

    void endedTaskCompletesOnceWithoutData()
    {
        QFETCH(bool, resumeFirst);
        QFETCH(bool, endSession);
        const int before = m_server->requests().size();
        auto session = std::make_unique<UrlSession>();
        const QUrl url(m_server->baseUrl() + "/silent");
        auto outcome = std::make_shared<Outcome>();
        const auto task = session->dataTask(postRequest(url.toString(), QByteArray("a=b")), recordInto(outcome));
        if (resumeFirst) {
            task->resume();
            QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() > before, longWait);
        }
        QVERIFY(!task->waitForCompletion(0));
        if (endSession) {
            // Ending waits for what is in flight; a task not yet started ends on resume().
            session.reset();
            QCOMPARE(task->isCompleted(), resumeFirst);
        } else {
            task->cancel();
        }
        task->resume();
        QVERIFY(task->waitForCompletion(longWait));
        task->cancel();

        // A later request through the same worker proves nothing else is still queued.
        if (session)
            QCOMPARE(run(*session, postRequest(m_server->baseUrl() + "/after", std::nullopt))->calls.load(), 1);
        QCOMPARE(outcome->calls.load(), 1);
        QVERIFY(!outcome->response.data.has_value());
        QCOMPARE(outcome->response.error, endSession ? UrlSession::kSessionEnded : UrlSession::kCancelled);
    }

    // A transfer that ends early closes its connection: six left receiving would block the host.
    void endedTransferClosesItsConnection_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("error");
        QTest::newRow("download cancelled") << QByteArray("/trickle") << true << "Cancelled";
        QTest::newRow("download with an error status") << QByteArray("/missing") << true << "HTTP 404";
        QTest::newRow("download past its limit") << QByteArray("/endless") << true << "Larger than 100000 bytes";
        QTest::newRow("download announced past its limit") << QByteArray("/announced") << true
                                                           << "Larger than 100000 bytes";
        QTest::newRow("answer past its limit") << QByteArray("/endless") << false
                                               << "Answer larger than 100000 bytes";
        QTest::newRow("answer announced past its limit") << QByteArray("/announced") << false
                                                         << "Answer larger than 100000 bytes";
    }

    void endedTransferClosesItsConnection()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, download);
        QFETCH(QString, error);
        CapturingTlsServer server(m_certificates);
        server.setTrickle("/trickle", 200);
        server.setAnswer("/missing", {CapturingTlsServer::Kind::Trickle, 404, "gone ", {}, 1 << 20});
        server.setTrickle("/endless", 1 << 20);
        server.setTrickle("/announced", 200, qint64(1) << 30);
        UrlSession session;
        const QUrl url(server.baseUrl() + path);
        auto outcome = std::make_shared<Outcome>();
        const qint64 limit = 100000;
        const std::shared_ptr<UrlTask> task = download
            ? session.downloadTask(url, {}, recordInto(outcome), limit)
            : session.dataTask(postRequest(url.toString(), QByteArray("a=b")), recordInto(outcome), limit);
        task->resume();
        if (error == UrlSession::kCancelled) {
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), longWait);
            task->cancel();
        }
        QVERIFY(task->waitForCompletion(longWait));
        QCOMPARE(outcome->response.error, error);
        QVERIFY(!outcome->response.data);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
    }

    // Only regular local files are read, off the network thread: a FIFO without a writer blocks nothing.
    void localFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("regular file") << "book.pdf" << "";
        QTest::newRow("over the limit") << "big.pdf" << "Larger than 1000 bytes";
        QTest::newRow("FIFO without a writer") << "fifo" << "Not a regular file";
    }

    void localFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QByteArray book = bigBook().left(1000);
        QVERIFY(PdfFixtures::writeFile(dir.filePath("book.pdf"), book));
        QVERIFY(PdfFixtures::writeFile(dir.filePath("big.pdf"), book + "x"));
        const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

        auto outcome = std::make_shared<Outcome>();
        const auto task =
            m_session.downloadTask(QUrl::fromLocalFile(dir.filePath(name)), {}, recordInto(outcome), 1000);
        task->resume();
        if (!task->waitForCompletion(10000)) {
            // Free the thread the read is stuck on before failing.
            ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
            QFAIL("reading the local file did not end");
        }
        const QString &got = outcome->response.error;
        QVERIFY2(error.isEmpty() ? got.isEmpty() : got.startsWith(error), qPrintable(got));
        QCOMPARE(outcome->response.data, error.isEmpty() ? std::optional<QByteArray>(book) : std::nullopt);
        QCOMPARE(run(m_session, postRequest(m_server->baseUrl() + "/after", std::nullopt))->calls.load(), 1);
    }

    // The portal's extra CA file is read under its own name: wildcards in it match no other file.
    void caFileYieldsItsCertificates()
    {
        QFile ca(m_certificates.caCertificatePath());
        QFile server(m_certificates.serverCertificatePath());
        QVERIFY(ca.open(QIODevice::ReadOnly) && server.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        QVERIFY(PdfFixtures::writeFile(dir.filePath("ca[1]*.pem"), ca.readAll() + server.readAll()));
        const QList<QSslCertificate> certificates = readPortalCaFile(dir.filePath("ca[1]*.pem"));
        QCOMPARE(certificates.size(), 2);
        QCOMPARE(certificates.first().subjectInfo(QSslCertificate::CommonName), QStringList{"Velkarn Test CA"});
        QVERIFY(readPortalCaFile(dir.filePath("absent.pem")).isEmpty());
    }

    // Logs show where a request went, never a whole book token nor credentials.
    void urlForLog()
    {
        QCOMPARE(::urlForLog(QUrl("https://127.0.0.1:8443/books/0123456789abcdef0123456789abcdef")),
                 QStringLiteral("https://127.0.0.1:8443/books/012345..."));
        QCOMPARE(::urlForLog(QUrl("https://reader:secret@portal.example/b.pdf?token=0123456789#p2")),
                 QStringLiteral("https://portal.example/b.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestUrlSession)
#include "tst_urlsession.moc"
