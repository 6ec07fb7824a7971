// The partial-JSON reader on answers cut anywhere, and the language advice.
#include "LanguageAdvice.h"
#include "PartialJson.h"

#include <gtest/gtest.h>

namespace {

using Fields = QHash<QString, QString>;

} // namespace

TEST(PartialJson, CutOffAnswers)
{
    const struct {
        const char *in;
        Fields out;
    } cases[] = {
        {"", {}},
        {"garbage without an object", {}},
        {"{", {}},
        {"{\"what", {}},
        {"{\"whatItIs\"", {}},
        {"{\"whatItIs\":", {}},
        {"{\"whatItIs\": \"", {{"whatItIs", ""}}},
        {"{\"whatItIs\": \"A cache", {{"whatItIs", "A cache"}}},
        {"{\"whatItIs\": \"A cache\\", {{"whatItIs", "A cache"}}},
        {"{\"whatItIs\": \"A \\\"cache\\\"\\n", {{"whatItIs", "A \"cache\"\n"}}},
        {"{\"whatItIs\": \"caf\\u00e", {{"whatItIs", "caf"}}},
        {"{\"whatItIs\": \"caf\\u00e9\"", {{"whatItIs", "café"}}},
        {"{\"whatItIs\": \"A\", \"whatItsFor\": \"B", {{"whatItIs", "A"}, {"whatItsFor", "B"}}},
        {"Sure! ```json\n{\"whatItIs\":\"A\",\"n\":12,\"x\":{\"y\":[1,\"}\"]},\"ifDeleted\":\"C\"}\n```",
         {{"whatItIs", "A"}, {"ifDeleted", "C"}}},
        {"{\"whatItIs\": 3, \"whatItsFor\": \"B\"}", {{"whatItsFor", "B"}}},
        {"{\"whatItIs\": \"A\" garbage \"whatItsFor\": \"B\"}", {{"whatItIs", "A"}}},
        {"{\"whatItIs\": [1, 2", {}},
    };
    // The maps are compared whole, so a skipped key such as `n` or `x` must be absent, not present
    // with an empty value.
    for (const auto &c : cases)
        EXPECT_EQ(PartialJson::stringFields(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(PartialJson, EveryPrefixOfAnAnswerReadsWithoutLosingWhatCame)
{
    const QString full = QStringLiteral("{\"whatItIs\": \"Line one\\nline \\\"two\\\" \\u00e9\", \"whatItsFor\": \"For\", \"ifDeleted\": \"Gone\"}");
    qsizetype lastLength = 0;
    // Runs up to and including the full size, which covers both the empty answer and the complete
    // one.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const Fields f = PartialJson::stringFields(full.left(n));
        // A field that has not come yet gives an empty string from `value()` and so adds 0.
        const qsizetype length = f.value(QStringLiteral("whatItIs")).size() + f.value(QStringLiteral("whatItsFor")).size()
                                 + f.value(QStringLiteral("ifDeleted")).size();
        EXPECT_GE(length, lastLength) << "shrank at " << n;
        lastLength = length;
    }
    // Lengths alone would miss wrong characters, so the complete text is compared as well.
    EXPECT_EQ(PartialJson::stringFields(full).value(QStringLiteral("whatItIs")), QStringLiteral("Line one\nline \"two\" é"));
}

// A bare `en` is content with `en-GB`, but `en-IN` is not and gets the supported variants of its
// language, in alphabetical order whatever order they were given in. With no variant of the
// language, as for `ga-IE`, a fixed phrase takes their place.
TEST(LanguageAdvice, Table)
{
    // Wrapping the tag shows in the result which tag was passed on, and in what form: `pt_BR`
    // keeps its underscore.
    const auto name = [](const QString &tag) { return QStringLiteral("name(%1)").arg(tag); };
    const struct {
        QStringList preferred;
        QStringList supported;
        std::optional<LanguageAdvice::Advice> out;
    } cases[] = {
        {{}, {"en-US"}, std::nullopt},
        {{"??"}, {"en-US"}, std::nullopt},
        {{"en-US"}, {"en-US", "en-GB"}, std::nullopt},
        {{"en"}, {"en-GB"}, std::nullopt},
        {{"en-IN"}, {"en-US", "en-GB", "fr-FR"}, LanguageAdvice::Advice{"name(en-IN)", "name(en-GB) or name(en-US)"}},
        {{"en-IN"}, {"en-US", "en-GB", "en-AU"}, LanguageAdvice::Advice{"name(en-IN)", "name(en-AU), name(en-GB) or name(en-US)"}},
        {{"pt_BR"}, {"pt-PT"}, LanguageAdvice::Advice{"name(pt_BR)", "name(pt-PT)"}},
        {{"ga-IE"}, {"en-US"}, LanguageAdvice::Advice{"name(ga-IE)", "a supported language such as English (US)"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageAdvice::advice(c.preferred, c.supported, name), c.out) << c.preferred.join(',').toStdString();
    EXPECT_EQ(LanguageAdvice::systemName(QStringLiteral("en-IN")), QStringLiteral("English (India)"));
}
