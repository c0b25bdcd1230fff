#include "common/genutilities.h"
#include "common/urlsplit.h"

#include <QRandomGenerator>
#include <QtTest>

class tst_Domain : public QObject
{
    Q_OBJECT

private slots:
    void getDomain_data();
    void getDomain();
    void userAndPasswordPositions();
    void everyPrefixStaysInsideTheText();
    void randomTextNeverEscapesTheText();
};

void tst_Domain::getDomain_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("domain");

    QTest::newRow("path of several segments and a query")
        << "http://www.example.com/a/b/c.html?x=1&y=2"
        << "www.example.com";
    QTest::newRow("port") << "http://example.com:8080/"
                          << "example.com:8080";
    QTest::newRow("user and password") << "http://user:password@example.com/index.html"
                                       << "example.com";
    QTest::newRow("user, password, capitals, port, query, fragment")
        << "https://user:pw@Example.COM:8443/a/b?q#f"
        << "Example.COM:8443";
    QTest::newRow("user without password") << "http://user@example.com:81/x"
                                           << "example.com:81";
    QTest::newRow("last @ ends the user part") << "http://a@b@Host.com/"
                                               << "Host.com";
    QTest::newRow("capitals kept, www kept") << "HTTP://WWW.EXAMPLE.COM/"
                                             << "WWW.EXAMPLE.COM";
    QTest::newRow("no path") << "http://example.com"
                             << "example.com";
    QTest::newRow("query without path") << "http://host?x=1"
                                        << "host";
    QTest::newRow("fragment without path") << "http://host#top"
                                           << "host";
    QTest::newRow("empty port kept as written") << "http://host:/"
                                                << "host:";
    QTest::newRow("backslashes as slashes") << "http:\\\\example.com\\x"
                                            << "example.com";
    QTest::newRow("IPv6 literal with port") << "http://[::1]:8080/"
                                            << "[::1]:8080";
    QTest::newRow("IPv6 literal") << "http://[2001:db8::1]/path"
                                  << "[2001:db8::1]";
    QTest::newRow("IPv6 literal unclosed") << "http://[::1"
                                           << "[::1";
    QTest::newRow("IPv4 with port") << "http://127.0.0.1:5000/p"
                                    << "127.0.0.1:5000";
    QTest::newRow("non-ASCII host as written") << "http://Bücher.example/"
                                               << "Bücher.example";
    QTest::newRow("bundled pages") << "quelvard://home/start.html"
                                   << "home";
    QTest::newRow("file with server") << "file://server/share/x.html"
                                      << "server";

    // Addresses without a host name give no domain.
    QTest::newRow("bare host name") << "example.com"
                                    << "";
    QTest::newRow("bare host and path") << "www.example.com/page"
                                        << "";
    QTest::newRow("bare host with port") << "localhost:8080"
                                         << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("scheme only") << "http://"
                                 << "";
    QTest::newRow("scheme colon") << "http:"
                                  << "";
    QTest::newRow("no authority") << "http:example.com"
                                  << "";
    QTest::newRow("empty host with path") << "http:///path"
                                          << "";
    QTest::newRow("port without host") << "http://:80/"
                                       << "";
    QTest::newRow("user without host") << "http://user@/"
                                       << "";
    QTest::newRow("local file") << "file:///tmp/x.html"
                                << "";
    QTest::newRow("about:blank") << "about:blank"
                                 << "";
    QTest::newRow("data URL") << "data:text/html,<script>window.open('http://a.com/')</script>"
                              << "";
    QTest::newRow("javascript URL") << "javascript:window.open('http://a.com/')"
                                    << "";
    QTest::newRow("mailto") << "mailto:someone@example.com"
                            << "";
    QTest::newRow("leading blank") << " http://example.com/"
                                   << "";
    QTest::newRow("scheme starting with a digit") << "1http://example.com/"
                                                  << "";
    QTest::newRow("path only") << "/tmp/x.html"
                               << "";
}

void tst_Domain::getDomain()
{
    QFETCH(QString, url);
    QFETCH(QString, domain);
    QCOMPARE(GenUtilities::GetDomain(url), domain);
}

void tst_Domain::userAndPasswordPositions()
{
    const QString url = QStringLiteral("https://user:pw@Example.COM:8443/a/b?q#f");
    TUrlParts parts;
    QVERIFY(SplitUrl(url, &parts));
    QCOMPARE(url.left(parts.SchemeLength), QStringLiteral("https"));
    QCOMPARE(url.mid(parts.UserStart, parts.UserLength), QStringLiteral("user"));
    QCOMPARE(url.mid(parts.PasswordStart, parts.PasswordLength), QStringLiteral("pw"));
    QCOMPARE(url.mid(parts.HostStart, parts.HostLength), QStringLiteral("Example.COM"));
    QCOMPARE(url.mid(parts.PortStart, parts.PortLength), QStringLiteral("8443"));
    QCOMPARE(url.mid(parts.PathStart), QStringLiteral("/a/b?q#f"));
}

// Cut-off addresses are what a page's half-typed or damaged links give us.
void tst_Domain::everyPrefixStaysInsideTheText()
{
    const QStringList urls = {
        QStringLiteral("https://user:pw@Example.COM:8443/a/b?q#f"),
        QStringLiteral("http://[2001:db8::1]:80/x"),
        QStringLiteral("ftp://a@b:c@d:e/"),
    };
    for (const QString &url : urls) {
        for (qsizetype n = 0; n <= url.size(); ++n) {
            const QString prefix = url.left(n);
            const QString domain = GenUtilities::GetDomain(prefix);
            QVERIFY2(prefix.contains(domain), qPrintable(prefix));
            QVERIFY2(!domain.contains(QLatin1Char('/')) && !domain.contains(QLatin1Char('@')),
                     qPrintable(prefix));
        }
    }
}

void tst_Domain::randomTextNeverEscapesTheText()
{
    const QString alphabet = QStringLiteral("hH:/\\@[]?#.%x1 \t\xe9");
    QRandomGenerator random(1234);
    for (int i = 0; i < 20000; ++i) {
        QString text = random.bounded(2) ? QStringLiteral("http://") : QString();
        const int length = random.bounded(24);
        for (int j = 0; j < length; ++j)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        const QString domain = GenUtilities::GetDomain(text);
        QVERIFY2(text.contains(domain), qPrintable(text));
    }
}

#include "support/testmain.h"
QUELVARD_TEST_GUILESS_MAIN(tst_Domain)
#include "tst_domain.moc"
