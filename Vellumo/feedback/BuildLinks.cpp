/*
 * Turns the UTF-8 constants of BuildConfig into typed values, converting them anew on each call.
 * Web links pass through AppLinks and come back as optionals, so callers can leave out what is not
 * there, while the handle and the domain are returned as plain strings, even when empty.
 */
#include "BuildLinks.h"

#include "BuildConfig.h"

namespace BuildLinks {

std::optional<QUrl> feedbackEndpoint()
{
    return AppLinks::feedbackEndpoint(AppLinks::address(QString::fromUtf8(BuildConfig::feedbackEndpoint)));
}

FeedbackConfig::Style feedbackStyle()
{
    return FeedbackConfig::styleFromBuildSetting(QString::fromUtf8(BuildConfig::feedbackStyle));
}

std::optional<QString> supportEmail()
{
    // A setting of nothing but whitespace counts as no address, so callers need to test just the
    // optional.
    const QString address = QString::fromUtf8(BuildConfig::supportEmail).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

std::optional<QUrl> socialProfile()
{
    return AppLinks::address(QString::fromUtf8(BuildConfig::socialUrl));
}

QString socialHandle()
{
    return QString::fromUtf8(BuildConfig::socialHandle);
}

std::optional<QUrl> community()
{
    return AppLinks::address(QString::fromUtf8(BuildConfig::communityUrl));
}

std::optional<QUrl> donation()
{
    return AppLinks::address(QString::fromUtf8(BuildConfig::donationUrl));
}

QString makerDomain()
{
    return QString::fromUtf8(BuildConfig::makerDomain);
}

} // namespace BuildLinks
