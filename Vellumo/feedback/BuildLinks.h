#pragma once

#include "Feedback.h"

#include <QString>
#include <QUrl>

#include <optional>

// The links this build was made with (CMake cache settings; empty in a plain build).
namespace BuildLinks {
std::optional<QUrl> feedbackEndpoint();
FeedbackConfig::Style feedbackStyle();
std::optional<QString> supportEmail();
std::optional<QUrl> socialProfile();
QString socialHandle();
std::optional<QUrl> community();
std::optional<QUrl> donation();
QString makerDomain();
} // namespace BuildLinks
