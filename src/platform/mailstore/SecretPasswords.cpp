// GLib's headers name a struct field "signals"; nothing of Qt's that defines it comes first.
#include <libsecret/secret.h>

#include "SecretPasswords.h"

namespace telvaris {

namespace {

// A function-local static, so every call passes the same schema at a stable address; the entry
// with a null name ends the attribute list, and the trailing nulls fill the struct's reserved
// fields.
const SecretSchema& imapSchema()
{
    static const SecretSchema schema = {
        "org.telvaris.PhotoManager.MailAccount",
        SECRET_SCHEMA_NONE,
        {
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

} // namespace

SecretLookup SecretPasswords::lookup(const QString& user, const QString& server, int port)
{
    GError* error = nullptr;
    // The attribute pairs must follow the schema's names and types and end with nullptr; the port
    // goes as an int for the INTEGER attribute, and the toUtf8 temporaries live until the call
    // returns.
    gchar* found = secret_password_lookup_sync(&imapSchema(), nullptr, &error, "user", user.toUtf8().constData(), "server",
                                               server.toUtf8().constData(), "port", port, nullptr);
    // An error means the service could not answer, so Unavailable; a null result without an error
    // means no matching password, so None.
    if (error) {
        g_error_free(error);
        return {SecretLookup::Kind::Unavailable, {}};
    }
    if (!found)
        return {SecretLookup::Kind::None, {}};
    SecretLookup lookup{SecretLookup::Kind::Found, QString::fromUtf8(found)};
    // The password is copied into the QString first, then released with libsecret's own free.
    secret_password_free(found);
    return lookup;
}

bool SecretPasswords::store(const QString& user, const QString& server, int port, const QString& password)
{
    GError* error = nullptr;
    const QByteArray label = QStringLiteral("Telvaris Photo Manager: %1@%2").arg(user, server).toUtf8();
    const gboolean stored = secret_password_store_sync(
        &imapSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.toUtf8().constData(), nullptr, &error, "user",
        user.toUtf8().constData(), "server", server.toUtf8().constData(), "port", port, nullptr);
    // The error is only released here; the boolean alone tells the caller whether the password was
    // stored.
    if (error)
        g_error_free(error);
    return stored;
}

} // namespace telvaris
