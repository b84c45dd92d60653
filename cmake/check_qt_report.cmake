# ctest: fails when the configure step found libraries outside ui/ folders that link Qt.
if(NOT EXISTS "${REPORT}")
  message(FATAL_ERROR "No Qt layout report at ${REPORT}: configure the build again.")
endif()
file(READ "${REPORT}" text)
if(NOT text STREQUAL "")
  message(FATAL_ERROR "Libraries outside a ui/ folder link Qt:\n${text}")
endif()
message(STATUS "Qt is linked by ui/ libraries only.")
