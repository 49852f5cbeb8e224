#include "command_result.h"

// "ОК." is written in Cyrillic letters; "COM" is Latin.
const char* const CommandResultText[kCommandResultCount] = {
    "ОК.",
    "Команда не реализована.",
    "Внутренная ошибка.",
    "Неверное значение параметра.",
    "Нет ответа от устройства.",
    "Ошибка при работе с COM-портом.",
    "Неверный ответ от устройства.",
    "Команда устройством не выполнена.",
};
