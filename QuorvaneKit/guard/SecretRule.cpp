#include "guard/SecretRule.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// Classes used by several patterns.
#define TOKEN_CLASS "[A-Za-z0-9_\\-]"
#define NOT_AFTER_TOKEN "(?<![A-Za-z0-9_\\-])"

// A PEM boundary label: upper-case words, each followed by one space, then the
// private-key label and the optional OpenPGP block word. The words are taken
// possessively and stop where the label itself begins, so a long run of words never
// backtracks (which would blow the JIT stack and lose every later match).
#define PEM_LABEL "(?:(?!PRIVATE KEY(?: BLOCK)?-----)[A-Z]++ )*+PRIVATE KEY(?: BLOCK)?-----"
#define PEM_BEGIN "-----BEGIN " PEM_LABEL
#define PEM_END "-----END " PEM_LABEL

// A word boundary, a scheme, "://", the user, ":", the password (group 1), "@" and the
// host. The scheme is written as a look-behind so that the search starts at the rare
// "://" instead of at every letter that could begin a scheme; the secret is group 1, so
// the matches and their ranges are those of the plain left-to-right form.
#define CONNECTION_STRING                                                                                        \
    "(?<=\\bpostgres|\\bpostgresql|\\bmysql|\\bmongodb|\\bmongodb\\+srv|\\bredis|\\brediss|\\bamqp|\\bamqps)" \
    "://[^\\s:/@]*+:([^\\s@/]++)@[^\\s/]++"

// Either the shortest run up to an end line or, without one, the lines of key
// characters that follow. The run up to the end line stops at the next private-key
// begin line: looking past it would rescan the rest of the text once per begin line.
const char *const pemPattern =
    PEM_BEGIN
    "(?:"
    "(?:[^-]++|(?!" PEM_END "|" PEM_BEGIN ")-)*+" PEM_END
    "|"
    "(?:[A-Za-z0-9+/=:\\- \\t]*+\\r?\\n)*+"
    ")";

QList<SecretRule> makeBuiltIn()
{
    using C = SecretCategory;
    using S = SecretSeverity;
    using V = SecretValidator;
    using A = GuardAction;
    const auto rule = [](const char *id, const char *name, C category, S severity, A action,
                         V validator, bool caseInsensitive, int group, int suffix, const char *pattern,
                         QStringList hints, QStringList prefixes) {
        SecretRule r;
        r.id = QString::fromLatin1(id);
        r.displayName = QString::fromLatin1(name);
        r.category = category;
        r.severity = severity;
        r.pattern = QString::fromLatin1(pattern);
        r.caseInsensitive = caseInsensitive;
        r.hints = std::move(hints);
        r.secretGroup = group;
        r.validator = validator;
        r.defaultAction = action;
        r.maskKeepPrefixes = std::move(prefixes);
        r.maskKeepSuffix = suffix;
        return r;
    };

    // Possessive quantifiers stand where giving characters back can never lead to a
    // match (the next item cannot match a character of the repeated class), so they
    // change no result and keep long runs linear.
    return {
        rule("aws-access-key-id", "AWS Access Key ID", C::cloudKey, S::high, A::selfDestruct, V::none,
             false, 0, 4, "(?<![A-Z0-9])(?:AKIA|ASIA)[A-Z0-9]{16}(?![A-Z0-9])", {"AKIA", "ASIA"},
             {"AKIA", "ASIA"}),
        rule("aws-secret-access-key", "AWS Secret Access Key", C::cloudKey, S::critical, A::selfDestruct,
             V::none, true, 1, 4,
             "aws_?secret_?(?:access_?)?key[\"'\\s:=]{1,6}([A-Za-z0-9/+=]{40})(?![A-Za-z0-9/+=])",
             {"secret"}, {}),
        rule("github-token", "GitHub Token", C::vcsToken, S::critical, A::selfDestruct, V::none, false, 0,
             4, NOT_AFTER_TOKEN "gh[pousr]_[A-Za-z0-9]{36,255}+(?![A-Za-z0-9])", {"gh"},
             {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}),
        rule("github-fine-grained-pat", "GitHub Fine-grained Token", C::vcsToken, S::critical,
             A::selfDestruct, V::none, false, 0, 4,
             NOT_AFTER_TOKEN "github_pat_[A-Za-z0-9]{22}_[A-Za-z0-9]{59}(?![A-Za-z0-9])", {"github_pat_"},
             {"github_pat_"}),
        rule("anthropic-api-key", "Anthropic API Key", C::aiKey, S::critical, A::selfDestruct, V::none,
             false, 0, 4, NOT_AFTER_TOKEN "sk-ant-" TOKEN_CLASS "{20,}+", {"sk-ant-"}, {"sk-ant-"}),
        rule("openai-project-key", "OpenAI Project Key", C::aiKey, S::critical, A::selfDestruct,
             V::requiresDigit, false, 0, 4,
             NOT_AFTER_TOKEN "sk-(?:proj|svcacct|admin)-" TOKEN_CLASS "{40,}+", {"sk-"},
             {"sk-proj-", "sk-svcacct-", "sk-admin-"}),
        rule("openai-api-key", "OpenAI API Key", C::aiKey, S::critical, A::selfDestruct, V::requiresDigit,
             false, 0, 4, NOT_AFTER_TOKEN "sk-[A-Za-z0-9]{32,}+(?![A-Za-z0-9_\\-])", {"sk-"}, {"sk-"}),
        rule("stripe-live-key", "Stripe Live Key", C::paymentKey, S::critical, A::selfDestruct, V::none,
             false, 0, 4, "(?<![A-Za-z0-9_])(?:sk|rk)_live_[A-Za-z0-9]{16,}+", {"_live_"},
             {"sk_live_", "rk_live_"}),
        rule("stripe-test-key", "Stripe Test Key", C::paymentKey, S::low, A::mask, V::none, false, 0, 4,
             "(?<![A-Za-z0-9_])(?:sk|rk)_test_[A-Za-z0-9]{16,}+", {"_test_"}, {"sk_test_", "rk_test_"}),
        rule("slack-token", "Slack Token", C::messagingToken, S::high, A::selfDestruct, V::none, false, 0,
             4, NOT_AFTER_TOKEN "xox[baprs]-[A-Za-z0-9\\-]{10,}+", {"xox"},
             {"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}),
        rule("google-api-key", "Google API Key", C::apiKey, S::high, A::selfDestruct, V::none, false, 0, 4,
             NOT_AFTER_TOKEN "AIza" TOKEN_CLASS "{35}(?![A-Za-z0-9_\\-])", {"AIza"}, {"AIza"}),
        rule("jwt", "JSON Web Token", C::jwt, S::medium, A::selfDestruct, V::jwt, false, 0, 0,
             NOT_AFTER_TOKEN "eyJ" TOKEN_CLASS "{4,}+\\." TOKEN_CLASS "{4,}+\\." TOKEN_CLASS "{8,}+",
             {"eyJ"}, {"eyJ"}),
        rule("pem-private-key", "Private Key", C::privateKey, S::critical, A::selfDestruct, V::none, false,
             0, 0, pemPattern, {"PRIVATE KEY"}, {}),
        rule("connection-string-password", "Connection String Password", C::connectionString, S::high,
             A::selfDestruct, V::notPlaceholder, true, 1, 0,
             CONNECTION_STRING, {"://"}, {}),
        rule("credit-card", "Credit Card Number", C::creditCard, S::medium, A::selfDestruct, V::luhnCard,
             false, 0, 4, "(?<![0-9])(?<![0-9]\\.)(?:[0-9][ \\-]?){12,18}[0-9](?![0-9])", {}, {}),
        rule("high-entropy-token", "High-entropy Token", C::highEntropy, S::low, A::mask, V::highEntropy,
             false, 0, 4,
             "(?<![A-Za-z0-9+/_=\\-])[A-Za-z0-9+/_=\\-]{20,200}+(?![A-Za-z0-9+/_=\\-])", {}, {}),
    };
}

QJsonArray toJsonArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &item : list)
        array.append(item);
    return array;
}

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// A JSON number that is an exact integer.
std::optional<int> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const int whole = value.toInt();
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

} // namespace

const QList<SecretRule> &SecretRule::builtIn()
{
    static const QList<SecretRule> rules = makeBuiltIn();
    return rules;
}

std::optional<SecretRule> SecretRule::builtInRule(const QString &id)
{
    for (const SecretRule &rule : builtIn()) {
        if (rule.id == id)
            return rule;
    }
    return std::nullopt;
}

QJsonObject SecretRule::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("displayName"), displayName);
    object.insert(QStringLiteral("category"), rawValue(category));
    object.insert(QStringLiteral("severity"), rawValue(severity));
    object.insert(QStringLiteral("pattern"), pattern);
    object.insert(QStringLiteral("caseInsensitive"), caseInsensitive);
    object.insert(QStringLiteral("hints"), toJsonArray(hints));
    object.insert(QStringLiteral("secretGroup"), secretGroup);
    object.insert(QStringLiteral("validator"), rawValue(validator));
    object.insert(QStringLiteral("defaultAction"), rawValue(defaultAction));
    object.insert(QStringLiteral("maskKeepPrefixes"), toJsonArray(maskKeepPrefixes));
    object.insert(QStringLiteral("maskKeepSuffix"), maskKeepSuffix);
    return object;
}

std::optional<SecretRule> SecretRule::fromJson(const QJsonObject &object)
{
    const auto value = [&](const char *key) { return object.value(QLatin1StringView(key)); };

    const QJsonValue id = value("id");
    const QJsonValue displayName = value("displayName");
    const QJsonValue pattern = value("pattern");
    const QJsonValue caseInsensitive = value("caseInsensitive");
    if (!id.isString() || !displayName.isString() || !pattern.isString() || !caseInsensitive.isBool())
        return std::nullopt;

    const QJsonValue category = value("category");
    const QJsonValue validator = value("validator");
    if (!category.isString() || !validator.isString())
        return std::nullopt;
    const auto categoryCase = secretCategoryFromRawValue(category.toString());
    const auto validatorCase = secretValidatorFromRawValue(validator.toString());

    const auto severityRaw = integer(value("severity"));
    const auto actionRaw = integer(value("defaultAction"));
    const auto secretGroup = integer(value("secretGroup"));
    const auto maskKeepSuffix = integer(value("maskKeepSuffix"));
    const auto hints = stringList(value("hints"));
    const auto prefixes = stringList(value("maskKeepPrefixes"));
    if (!categoryCase || !validatorCase || !severityRaw || !actionRaw || !secretGroup || !maskKeepSuffix
        || !hints || !prefixes)
        return std::nullopt;
    const auto severityCase = secretSeverityFromRawValue(*severityRaw);
    const auto actionCase = guardActionFromRawValue(*actionRaw);
    if (!severityCase || !actionCase)
        return std::nullopt;

    SecretRule rule;
    rule.id = id.toString();
    rule.displayName = displayName.toString();
    rule.category = *categoryCase;
    rule.severity = *severityCase;
    rule.pattern = pattern.toString();
    rule.caseInsensitive = caseInsensitive.toBool();
    rule.hints = *hints;
    rule.secretGroup = *secretGroup;
    rule.validator = *validatorCase;
    rule.defaultAction = *actionCase;
    rule.maskKeepPrefixes = *prefixes;
    rule.maskKeepSuffix = *maskKeepSuffix;
    return rule;
}
