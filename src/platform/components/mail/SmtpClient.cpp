#include "platform/components/mail/SmtpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace zentaro {

namespace {

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// Keeps the server's last refusal (a 4xx or 5xx reply) so it can be shown as the server
// said it; the "221 Bye" that follows a refusal must not replace it. Only what the
// server sends is looked at: what the client sends holds the login.
int traceReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
    if (line.startsWith(u'4') || line.startsWith(u'5'))
        *static_cast<QString *>(user) = line;
    return 0;
}

QByteArray angleAddress(const QString &address) { return "<" + address.trimmed().toUtf8() + ">"; }

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : m_settings(std::move(settings))
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SmtpClient::deliver(const QStringList &recipients, const QByteArray &message, const QString &name)
{
    Q_UNUSED(name);
    m_lastError.clear();
    CURL *curl = curl_easy_init();
    if (!curl) {
        m_lastError = QStringLiteral("No se pudo preparar el envío de correo (libcurl)");
        return false;
    }
    const QByteArray url = m_settings.url.toUtf8();
    const QByteArray from = angleAddress(m_settings.sender);
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    curl_slist *rcpt = nullptr;
    QList<QByteArray> rcptTexts;
    for (const QString &r : recipients)
        rcptTexts << angleAddress(r);
    for (const QByteArray &r : rcptTexts)
        rcpt = curl_slist_append(rcpt, r.constData());

    Upload upload{&message};
    QString lastReply;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(connectTimeout));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(responseTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(totalTimeout));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &lastReply);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    // smtps:// is encrypted anyway; on smtp:// a server that does not offer STARTTLS is
    // refused rather than given the mail (and the login) in clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(m_settings.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return true;
    const QString reason = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    m_lastError = explain(int(code), reason, lastReply);
    if (!m_settings.password.isEmpty())
        m_lastError.replace(m_settings.password, QStringLiteral("********"));
    return false;
}

QString SmtpClient::explain(int code, const QString &reason, const QString &serverReply) const
{
    // The URL may carry a login ("smtp://user:password@host"): show it without.
    const QString server = QUrl(m_settings.url).toDisplayString(QUrl::RemoveUserInfo);
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor de correo %1 no aceptó el usuario %2 con la contraseña de MAIL_CLAVE: %3")
            .arg(server, m_settings.user, serverReply.isEmpty() ? reason : serverReply);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor de correo %1 no ofrece conexión cifrada (STARTTLS); use smtps:// o, si de "
                              "verdad debe enviarse sin cifrar, ponga MAIL_STARTTLS en 0")
            .arg(server);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("El certificado del servidor de correo %1 no es de confianza: %2. Si el servidor usa un "
                              "certificado propio, indique su autoridad en MAIL_CA_CERTIFICADO")
            .arg(server, reason);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se pudo establecer la conexión cifrada con el servidor de correo %1: %2")
            .arg(server, reason);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se pudo conectar con el servidor de correo %1: %2").arg(server, reason);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor de correo %1 no respondió a tiempo: %2").arg(server, reason);
    default:
        break;
    }
    if (!serverReply.isEmpty())
        return QStringLiteral("El servidor de correo %1 rechazó el envío: %2").arg(server, serverReply);
    return QStringLiteral("Falló el envío por el servidor de correo %1: %2").arg(server, reason);
}

} // namespace zentaro
