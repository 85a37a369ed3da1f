#pragma once

#include <QString>

// The display name of a guard rule id: its translation under "rule.<id>", else the id's
// dash-separated words with capital initials ("aws-access-key-id" is "Aws Access Key Id").
QString localizedRuleName(const QString &ruleID);
