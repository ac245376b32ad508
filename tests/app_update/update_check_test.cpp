// The updater and the About window against HTTPS servers on loopback: what the status line says
// for each published state, certificates, failures, the one download per run, and the installer.

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/ui/about_dlg.h"
#include "app/ui/controls/label.h"
#include "app/update/installer_start.h"
#include "app/update/updater.h"
#include "tests/app_settings/recording_profile.h"
#include "tests/app_update/https_server.h"

namespace tagforge::update::test {

namespace {

const QString kVersionPath = "/rfid/software/RFIDVersionsHF.txt";
const QString kInstallerPath = "/rfid/software/Tagforge_Setup.run";

QByteArray VersionFile(const QByteArray& version, const QByteArray& build,
                       const QByteArray& installer = "Tagforge_Setup.run") {
    return "[Other]\r\nVersion=7.7\r\n[VESMOR_Tagforge]\r\nVersion=" + version +
           "\r\nBuild=" + build + "\r\nInstaller=" + installer + "\r\n";
}

class RecordingPrompts final : public ui::PortDlgPrompts {
  public:
    void Message(QWidget*, const QString& text) override { messages << text; }
    bool Question(QWidget*, const QString&) override { return false; }
    void OpenAddress(const QUrl& address) override { opened << address; }
    QStringList messages;
    QList<QUrl> opened;
};

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_certificates;
    QTemporaryDir m_downloads;
    std::unique_ptr<HttpsTestServer> m_server;
    tagforge::test::RecordingProfile m_profile;
    RecordingPrompts m_prompts;

    std::unique_ptr<Updater> MakeUpdater(std::optional<std::string> ownVersion = "1.18",
                                         std::string ownBuild = "2026-01-01", QUrl address = {},
                                         const std::function<void(UpdaterConfig&)>& adjust = {}) {
        UpdaterConfig config;
        config.versionFileAddress =
            (address.isEmpty() ? m_server->Url(kVersionPath) : address).toString();
        config.caFile = m_certificates.path() + "/trusted.crt";
        config.ownVersionResource = std::move(ownVersion);
        config.ownBuild = std::move(ownBuild);
        config.temporaryDirectory = m_downloads.path();
        if (adjust) {
            adjust(config);
        }
        return std::make_unique<Updater>(config);
    }

    void Publish(const QByteArray& text) {
        m_server->SetAnswer(kVersionPath, {200, text, -1, 0, {}});
    }

    // Everything in the temporary directory, hidden entries and directories too.
    QStringList Downloads() const {
        return QDir(m_downloads.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // An updater that offers 1.19 with `installer` as its installer, its check done.
    std::unique_ptr<Updater> OfferingInstaller(
        HttpsTestServer::Answer installer, const std::function<void(UpdaterConfig&)>& adjust = {}) {
        Publish(VersionFile("1.19", "2026-03-01"));
        m_server->SetAnswer(kInstallerPath, std::move(installer));
        auto updater = MakeUpdater("1.18", "2026-01-01", {}, adjust);
        updater->StartUpdateCheck(nullptr, 0);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(updater->IsUpdateAvailable(), 20000); }();
        return updater;
    }

    // The installer lies alone in a directory of its own under the temporary directory, which
    // only this user can enter.
    void ExpectPrivateInstaller(const QString& path) {
        const QFileInfo file(path);
        QCOMPARE(file.fileName(), QString("Tagforge_Setup.run"));
        QVERIFY2(file.absolutePath().startsWith(m_downloads.path() + "/vesmor-update-"),
                 qPrintable(path));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(file.absolutePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(st.st_uid, ::geteuid());
        QVERIFY(file.isExecutable());
        QVERIFY(!file.isSymLink());
    }

    static ui::CLabel& Status(ui::CAboutDlg& about) {
        return *about.findChild<ui::CLabel*>("labelUpdateStatus");
    }

    // Opens an About window and waits until the status line leaves "Nach Update suchen".
    static QString CheckResult(ui::CAboutDlg& about) {
        about.show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(Status(about).text() != "Nach Update suchen", 20000); }();
        return Status(about).text();
    }

  private slots:
    void initTestCase() {
        QVERIFY(MakeCertificate(m_certificates.path(), "trusted"));
        QVERIFY(MakeCertificate(m_certificates.path(), "untrusted"));
    }

    void init() {
        m_server = std::make_unique<HttpsTestServer>();
        QVERIFY(m_server->Start(m_certificates.path(), "trusted"));
        m_prompts = {};
        m_profile = {};
    }

    void sameVersionAndBuildIsCurrent() {
        Publish(VersionFile("1.18", "2026-01-01"));
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about), QString("VESMOR Tagforge ist aktuell"));
        QCOMPARE(Status(about).TextColor(), QColor(128, 128, 128));
        QVERIFY(!Status(about).IsLink());
        QVERIFY(!Status(about).testAttribute(Qt::WA_SetCursor));
        QVERIFY(!updater->IsUpdateAvailable());
    }

    void aLaterBuildIsOfferedAsANewVersion() {
        Publish(VersionFile("1.18", "2026-01-02"));
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about), QString("Neue Version:VESMOR Tagforge V 1.18 (2026-01-02)"));
        QCOMPARE(Status(about).TextColor(), QColor(192, 0, 0));
        QVERIFY(Status(about).IsLink());
        QCOMPARE(Status(about).cursor().shape(), Qt::PointingHandCursor);
    }

    void publishedOneTwoIsNotNewerThanOneEighteen() {
        Publish(VersionFile("1.2", "2026-01-01"));
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about), QString("VESMOR Tagforge ist aktuell"));
    }

    void withoutAnOwnVersionAnyPublishedVersionIsNewer() {
        Publish(VersionFile("0.1", "2000-01-01"));
        auto updater = MakeUpdater(std::nullopt);
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(about.findChild<QLabel*>("labelVersion")->text(),
                 QString("VESMOR Tagforge V -.-- (2026-01-01)"));
        QCOMPARE(CheckResult(about), QString("Neue Version:VESMOR Tagforge V 0.1 (2000-01-01)"));
    }

    void aShortOwnVersionIsShownWithABlank() {
        Publish(VersionFile("1.1", "2026-01-01"));
        auto updater = MakeUpdater("1.1");
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(about.findChild<QLabel*>("labelVersion")->text(),
                 QString("VESMOR Tagforge V 1.1  (2026-01-01)"));
        QCOMPARE(updater->GetOwnVersion(), std::string("1.1 "));
        QCOMPARE(CheckResult(about), QString("VESMOR Tagforge ist aktuell"));
    }

    void aSecondAboutWindowShowsTheResultWithoutANewDownload() {
        Publish(VersionFile("1.19", "2026-03-01"));
        auto updater = MakeUpdater();
        {
            ui::CAboutDlg first(m_profile, *updater, m_prompts);
            CheckResult(first);
            first.accept();
        }
        ui::CAboutDlg second(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(second), QString("Neue Version:VESMOR Tagforge V 1.19 (2026-03-01)"));
        QCOMPARE(m_server->Requests(kVersionPath), 1);
    }

    void aWindowClosedDuringTheCheckIsNotNotifiedAndTheNextOneIs() {
        m_server->SetAnswer(kVersionPath, {200, VersionFile("1.18", "2026-01-01"), -1, 500, {}});
        auto updater = MakeUpdater();
        auto first = std::make_unique<ui::CAboutDlg>(m_profile, *updater, m_prompts);
        first->show();
        first->reject();
        ui::CAboutDlg second(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(second), QString("VESMOR Tagforge ist aktuell"));
        QCOMPARE(Status(*first).text(), QString("Nach Update suchen"));
        QCOMPARE(m_server->Requests(kVersionPath), 1);
    }

    void anUntrustedCertificateIsRefused() {
        HttpsTestServer untrusted;
        QVERIFY(untrusted.Start(m_certificates.path(), "untrusted"));
        untrusted.SetAnswer(kVersionPath, {200, VersionFile("9.9", "2030-01-01"), -1, 0, {}});
        auto updater = MakeUpdater("1.18", "2026-01-01", untrusted.Url(kVersionPath));
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Internet Verbindung: Update Prüfung nicht möglich!"));
        QCOMPARE(untrusted.Requests(kVersionPath), 0);
    }

    void noServerShowsMessage602InRed() {
        const QUrl nowhere(QString("https://127.0.0.1:%1%2").arg(UnusedPort()).arg(kVersionPath));
        auto updater = MakeUpdater("1.18", "2026-01-01", nowhere);
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Internet Verbindung: Update Prüfung nicht möglich!"));
        QCOMPARE(Status(about).TextColor(), QColor(255, 0, 0));
        QVERIFY(!Status(about).IsLink());
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void theAddressComesFromTheProfileThenTheSystemFileAndNoneIsBuiltIn() {
        const QString profile = m_downloads.path() + "/profile.conf";
        const QString system = m_downloads.path() + "/update.conf";
        const auto write = [](const QString& file, const QByteArray& text) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        };
        // As the package installs it: empty.
        QVERIFY(QFile::copy(QString(VESMOR_SOURCE_DIR) + "/packaging/etc/update.conf", system));
        QCOMPARE(ConfiguredVersionFileAddress(profile, system), QString());
        write(system, "[Version]\nUpdateAdresse=https://system.example/rfid/software/x.txt\n");
        QCOMPARE(ConfiguredVersionFileAddress(profile, system),
                 QString("https://system.example/rfid/software/x.txt"));
        write(profile, "[Version]\nUpdate=1\nUpdateAdresse=https://own.example/v.txt\n");
        QCOMPARE(ConfiguredVersionFileAddress(profile, system),
                 QString("https://own.example/v.txt"));
        // With nothing configured anywhere, no address at all.
        qunsetenv("VESMOR_UPDATE_URL");
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_downloads.path() + "/nothing"));
        if (ConfiguredVersionFileAddress({}, kSystemUpdateFile).isEmpty()) {
            QCOMPARE(DefaultUpdaterConfig().versionFileAddress, QString());
        }
        qputenv("XDG_CONFIG_HOME", home);
        // The own build is the date of the running program file.
        QCOMPARE(QString::fromStdString(DefaultUpdaterConfig().ownBuild),
                 QFileInfo(QCoreApplication::applicationFilePath())
                     .lastModified()
                     .toString("yyyy-MM-dd"));
        qputenv("VESMOR_UPDATE_URL", m_server->Url(kVersionPath).toString().toUtf8());
        QCOMPARE(DefaultUpdaterConfig().versionFileAddress, m_server->Url(kVersionPath).toString());
        qunsetenv("VESMOR_UPDATE_URL");
    }

    void withoutAnUpdateServerTheWindowSaysSoAndFetchesNothing() {
        Publish(VersionFile("9.9", "2030-01-01"));
        auto updater = MakeUpdater("1.18", "2026-01-01", {}, [](UpdaterConfig& config) {
            config.versionFileAddress.clear();
        });
        QVERIFY(!updater->HasUpdateServer());
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Kein Update-Server eingerichtet: Update Prüfung nicht möglich!"));
        QCOMPARE(Status(about).TextColor(), QColor(128, 128, 128));
        QVERIFY(!Status(about).IsLink());
        QCOMPARE(m_server->Requests(kVersionPath), 0);
    }

    void plainHttpIsRefusedBeyondLoopback() {
        QVERIFY(!AddressAllowed(QUrl("http://update.example/rfid/software/RFIDVersionsHF.txt")));
        QVERIFY(AddressAllowed(QUrl("http://127.0.0.1:8080/rfid/software/RFIDVersionsHF.txt")));
        QVERIFY(!AddressAllowed(QUrl("https://user:secret@update.example/x.txt")));
        bool delivered = false;
        QCOMPARE(Fetch(QUrl("http://update.example/x.txt"), {},
                       [&](const QByteArray&) { return delivered = true; }),
                 FetchResult::kRefused);
        QVERIFY(!delivered);
    }

    void redirectsAreFollowedOnlyToAllowedAddresses() {
        const QString moved = "/rfid/software/moved.txt";
        m_server->SetAnswer(kVersionPath, {302, "", -1, 0, m_server->Url(moved).toEncoded()});
        m_server->SetAnswer(moved, {200, VersionFile("1.18", "2026-01-01"), -1, 0, {}});
        {
            auto updater = MakeUpdater();
            ui::CAboutDlg about(m_profile, *updater, m_prompts);
            QCOMPARE(CheckResult(about), QString("VESMOR Tagforge ist aktuell"));
        }
        m_server->SetAnswer(
            kVersionPath,
            {302, "", -1, 0, "http://update.example/rfid/software/RFIDVersionsHF.txt"});
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Internet Verbindung: Update Prüfung nicht möglich!"));
        QCOMPARE(m_server->Requests(moved), 1);
    }

    void anErrorPageGivesMessage603() {
        m_server->SetAnswer(kVersionPath, {404, "<html><body>Not Found</body></html>", -1, 0, {}});
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Datei gefunden: Update Prüfung nicht möglich!"));
        QCOMPARE(Status(about).TextColor(), QColor(255, 0, 0));
    }

    void anOversizedVersionFileGivesNoInformation() {
        Publish(VersionFile("9.9", "2030-01-01") + QByteArray(200000, ';'));
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Datei gefunden: Update Prüfung nicht möglich!"));
    }

    void aVersionFileCutInTheMiddleIsNoVersionFile() {
        m_server->SetAnswer(kVersionPath, {200, VersionFile("1.19", "2026-03-01"), 40, 0, {}});
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QCOMPARE(CheckResult(about),
                 QString("Keine Internet Verbindung: Update Prüfung nicht möglich!"));
    }

    void theCheckBoxIsStoredOnOkAndOnCancel() {
        Publish(VersionFile("1.18", "2026-01-01"));
        auto updater = MakeUpdater();
        {
            ui::CAboutDlg about(m_profile, *updater, m_prompts);
            QVERIFY(about.findChild<QCheckBox*>("checkUpdate")->isChecked());
            about.findChild<QCheckBox*>("checkUpdate")->setChecked(false);
            about.reject();
        }
        QCOMPARE(m_profile.ints["Version/Update"], 0);
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        QVERIFY(!about.findChild<QCheckBox*>("checkUpdate")->isChecked());
        about.findChild<QCheckBox*>("checkUpdate")->setChecked(true);
        about.accept();
        QCOMPARE(m_profile.ints["Version/Update"], 1);
    }

    void theWindowSaysWhereTheManualAndTheLicenceAreAndOpensThem() {
        Publish(VersionFile("1.18", "2026-01-01"));
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        about.show();
        const QString texts = [&] {
            QStringList all;
            for (const QLabel* label : about.findChildren<QLabel*>()) {
                all << label->text();
            }
            return all.join('\n');
        }();
        // The project, no invented company, address or telephone.
        QVERIFY2(texts.contains("Programmieren von ISO-15693-Transpondern mit VESMOR-Lesern"),
                 qPrintable(texts));
        QVERIFY(!texts.contains("Musterstadt") && !texts.contains("Tel.:") &&
                !texts.contains(".example"));
        auto* manual = about.findChild<ui::CLabel*>("labelManual");
        auto* licence = about.findChild<ui::CLabel*>("labelLicence");
        QVERIFY(manual->text().endsWith(".pdf"));
        QCOMPARE(licence->text(), QString("/usr/share/doc/vesmor-tagforge/copyright"));
        QTest::mouseClick(manual, Qt::LeftButton);
        QTest::mouseClick(licence, Qt::LeftButton);
        QCOMPARE(m_prompts.opened.size(), 2);
        QVERIFY(m_prompts.opened[0].isLocalFile());
        QVERIFY(m_prompts.opened[0].toLocalFile().endsWith(".pdf"));
        QCOMPARE(m_prompts.opened[1],
                 QUrl::fromLocalFile("/usr/share/doc/vesmor-tagforge/copyright"));
        QCOMPARE(licence->TextColor(), QColor(0, 0, 255));
        QVERIFY(licence->font().underline());
        QVERIFY(Status(about).font().italic());
    }

    void aClickOnTheNewVersionDownloadsStartsTheInstallerAndEndsTheProgram() {
        const QString marker = m_downloads.path() + "/installer_ran";
        Publish(VersionFile("1.19", "2026-03-01"));
        m_server->SetAnswer(
            kInstallerPath,
            {200, "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n", -1, 0, {}});
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        CheckResult(about);
        QTest::mouseClick(&Status(about), Qt::LeftButton);
        QVERIFY(about.ProgramExitRequested());
        QCOMPARE(about.result(), int(QDialog::Rejected));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        QVERIFY(m_prompts.messages.isEmpty());
        // Once the installer has ended its private directory goes.
        QTRY_COMPARE_WITH_TIMEOUT(Downloads(), QStringList{"installer_ran"}, 10000);
    }

    void theInstallerNeverGoesThroughALinkAnotherUserPlanted() {
        if (::geteuid() != 0) {
            QSKIP("needs root to plant another user's link");
        }
        // The temporary directory is shared like /tmp; the other user linked the installer's
        // name to a file of ours.
        QVERIFY(::chmod(QFile::encodeName(m_downloads.path()).constData(), 01777) == 0);
        const QString mine = m_downloads.path() + "/mine.sh";
        {
            QFile file(mine);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep\n");
        }
        const QString planted = m_downloads.path() + "/Tagforge_Setup.run";
        QVERIFY(QFile::link(mine, planted));
        QVERIFY(::lchown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
        auto updater = OfferingInstaller({200, "#!/bin/sh\nexit 0\n", -1, 0, {}});
        const QString path = updater->DownloadInstaller();
        ExpectPrivateInstaller(path);
        QFile file(mine);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep\n"));
        QVERIFY(!QFileInfo(mine).isExecutable());
        QVERIFY(QFileInfo(planted).isSymLink());
    }

    void theInstallerDownloadEndsOnItsLimitsLeavingNothing() {
        QElapsedTimer timer;
        // 1 byte every 100 ms of an announced 100 MB: moving, but never done.
        auto slow = OfferingInstaller(
            {200, QByteArray(1000, 'x'), -1, 0, {}, 100'000'000, 100}, [](UpdaterConfig& config) {
                config.installerTimeLimit = std::chrono::milliseconds(800);
            });
        timer.start();
        QCOMPARE(slow->DownloadInstaller(), QString());
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(Downloads(), QStringList{});
        // Silent after its header: the stall time-out.
        auto stalled = OfferingInstaller(
            {200, "#!/bin/sh\n", -1, 0, {}, -1, 60000}, [](UpdaterConfig& config) {
                config.installerStallTimeout = std::chrono::milliseconds(300);
            });
        timer.start();
        QCOMPARE(stalled->DownloadInstaller(), QString());
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(Downloads(), QStringList{});
        // Announced larger than the limit: refused at once.
        const auto small = [](UpdaterConfig& config) { config.installerMaxBytes = 1000; };
        auto big = OfferingInstaller({200, QByteArray(5000, 'x'), -1, 0, {}}, small);
        QCOMPARE(big->DownloadInstaller(), QString());
        QCOMPARE(Downloads(), QStringList{});
        auto fits = OfferingInstaller({200, QByteArray(1000, 'x'), -1, 0, {}}, small);
        ExpectPrivateInstaller(fits->DownloadInstaller());
    }

    void theWindowShowsTheDownloadsProgressAndItsCancelButtonEndsIt() {
        // 4 KiB at one byte every 20 ms: about 80 s unless cancelled.
        auto updater = OfferingInstaller({200, QByteArray(4096, 'x'), -1, 0, {}, -1, 20});
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        const QString offer = CheckResult(about);
        auto* bar = about.findChild<QProgressBar*>("progressDownload");
        auto* cancel = about.findChild<QPushButton*>("buttonCancelDownload");
        QVERIFY(bar != nullptr && cancel != nullptr);
        QVERIFY(!bar->isVisible() && !cancel->isVisible());
        bool seen = false;
        QElapsedTimer cancelled;
        QTimer::singleShot(700, &about, [&] {
            seen = bar->isVisible() && cancel->isVisible() && cancel->isEnabled() &&
                   bar->maximum() == 4 && bar->value() == 0 &&
                   !about.findChild<QPushButton*>("buttonOk")->isEnabled();
            about.reject();  // Escape: ends the download, not the window
            QVERIFY(about.isVisible());
            cancelled.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        QTest::mouseClick(&Status(about), Qt::LeftButton);
        QVERIFY(seen);
        // Ended at once (no pause as after a network failure).
        QVERIFY(cancelled.isValid());
        QVERIFY2(cancelled.elapsed() < 900, qPrintable(QString::number(cancelled.elapsed())));
        QVERIFY(!about.ProgramExitRequested());
        QVERIFY(about.isVisible());
        QVERIFY(!bar->isVisible() && !cancel->isVisible());
        QVERIFY(about.findChild<QPushButton*>("buttonOk")->isEnabled());
        QCOMPARE(Status(about).text(), offer);
        QCOMPARE(Downloads(), QStringList{});
    }

    void aCutInstallerDownloadLeavesNoFileAndTheOfferStands() {
        Publish(VersionFile("1.19", "2026-03-01"));
        m_server->SetAnswer(kInstallerPath, {200, QByteArray(300000, 'x'), 100000, 0, {}});
        auto updater = MakeUpdater();
        ui::CAboutDlg about(m_profile, *updater, m_prompts);
        const QString offer = CheckResult(about);
        QTest::mouseClick(&Status(about), Qt::LeftButton);
        QCOMPARE(m_server->Requests(kInstallerPath), 1);
        QCOMPARE(Downloads(), QStringList{});
        QVERIFY(!about.ProgramExitRequested());
        QCOMPARE(Status(about).text(), offer);
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void anInstallerAddressWithoutSlashIsTheFileName() {
        Publish(VersionFile("1.19", "2026-03-01", "Tagforge_Setup.run"));
        m_server->SetAnswer(kInstallerPath, {200, "#!/bin/sh\nexit 0\n", -1, 0, {}});
        auto updater = MakeUpdater();
        updater->StartUpdateCheck(nullptr, 0);
        QTRY_VERIFY_WITH_TIMEOUT(updater->IsUpdateAvailable(), 20000);
        ExpectPrivateInstaller(updater->DownloadInstaller());
    }

    void anErrorPageIsNoInstaller() {
        Publish(VersionFile("1.19", "2026-03-01", "Missing_Setup.run"));
        auto updater = MakeUpdater();
        updater->StartUpdateCheck(nullptr, 0);
        QTRY_VERIFY_WITH_TIMEOUT(updater->IsUpdateAvailable(), 20000);
        QCOMPARE(updater->DownloadInstaller(), QString());
        QCOMPARE(Downloads(), QStringList{});
    }

    void aMissingOrUnstartableInstallerIsReported() {
        const QString missing = m_downloads.path() + "/none.run";
        const InstallerStart absent = StartInstaller(missing);
        QVERIFY(!absent.started);
        QCOMPARE(absent.failure, "The File\n\"" + missing + "\"\ndoes not exist!");
        const QString plain = m_downloads.path() + "/plain.run";
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
        file.close();
        const InstallerStart refused = StartInstaller(plain);
        QVERIFY(!refused.started);
        QVERIFY2(
            refused.failure.startsWith("The File\n\"" + plain + "\"\ncan not be started!\nError "),
            qPrintable(refused.failure));
        QVERIFY2(refused.failure.endsWith(" 13"), qPrintable(refused.failure));  // EACCES
    }

    void cleanup() {
        QDir(m_downloads.path()).removeRecursively();
        QDir().mkpath(m_downloads.path());
    }
};

}  // namespace tagforge::update::test

QTEST_MAIN(tagforge::update::test::UpdateCheckTest)
#include "update_check_test.moc"
