#pragma once

#include "controller/remotes/SynologyDiscoveryService.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// What the NAS dialog answers: after "Connect with Vantrel" the device and the method with the opt-out,
// after its close button the opt-out alone. A dialog closed any other way answers nothing.
struct SynologyNASAnswer
{
    std::optional<SynologyDevice> device;
    QString connectionMethod;
    std::optional<bool> disableAutoDetection;
};

// Lists the NAS devices that discovery found and hands the chosen one, with a protocol, to the remote
// form. Its texts are fixed English. Devices are candidates: anything on the network can answer the
// discovery query, and the dialog says so.
class SynologyNASDetectionDialog : public QDialog
{
    Q_OBJECT

public:
    static inline const QStringList connectionMethods
        = { QStringLiteral("WebDAV"), QStringLiteral("SMB"), QStringLiteral("FTP"), QStringLiteral("SFTP") };

    explicit SynologyNASDetectionDialog(QList<SynologyDevice> devices, QWidget *parent = nullptr);

    const std::optional<SynologyNASAnswer> &answer() const { return m_answer; }
    QList<SynologyDevice> devices() const { return m_devices; }

    QCoro::Task<> refreshDevices();

    // The stand-in row when nothing was found.
    static SynologyDevice placeholderDevice();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void rebuildRows();
    void launchDSM(int row);
    void persistAutoDetectionPreference();
    void connectPressed();
    void closePressed();

    QList<SynologyDevice> m_devices;
    bool m_foundDevices = false;
    std::optional<int> m_selectedRow;
    QString m_connectionMethod = connectionMethods.first();
    bool m_disableAutoDetection = false;
    bool m_scanning = false;
    std::optional<SynologyNASAnswer> m_answer;

    QGridLayout *m_table = nullptr;
    QWidget *m_tableBox = nullptr;
    QPushButton *m_rescan = nullptr;
    QPushButton *m_connect = nullptr;
    QComboBox *m_method = nullptr;
    QCheckBox *m_optOut = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_unverified = nullptr;
    QLabel *m_methodLabel = nullptr;
};

// Where the NAS dialog's choice goes: the remote form for a provider type, opened with these options
// filled in and the device's name as the remote's name. Set by the view that provides the form; without
// it nothing opens.
struct SynologyHandOff
{
    static inline std::function<void(QWidget *context, QString providerType, QString remoteName,
                                     QVariantMap prefilledOptions, std::function<void()> onSaved)>
        openRemoteForm;

    // Seen by tests: emptied between cases through resetGuiHooks(); the application fills it once.
    static void reset() { openRemoteForm = {}; }
};

// Shows the NAS dialog with what discovery found (or the stand-in row) and answers its answer.
QCoro::Task<std::optional<SynologyNASAnswer>> showSynologyNASDialog(QWidget *context);
// What every opener does with the answer: stores the opt-out and, for a chosen device whose method
// rclone offers, opens the remote form for it.
void handSynologyAnswerToRemoteForm(QWidget *context, const std::optional<SynologyNASAnswer> &answer,
                                    std::function<void()> onSaved);
// The main page's offer ten seconds after start: only when devices were found and nothing else is
// open above the page.
QCoro::Task<> showSynologyPromptIfFound(QWidget *page);
