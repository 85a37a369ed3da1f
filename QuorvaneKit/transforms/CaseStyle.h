#pragma once

// The output of a case transform.
enum class CaseStyle { camel, pascal, snake, kebab, upperSnake };
