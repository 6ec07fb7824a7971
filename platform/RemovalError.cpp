#include "RemovalError.h"

#include <cstring>

QString RemovalError::describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
