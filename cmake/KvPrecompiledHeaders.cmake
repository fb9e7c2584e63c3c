# Precompiled headers: the heavy third-party headers (the standard library, Qt, GoogleTest,
# protobuf and the generated protocol messages) are parsed once per family of targets instead of
# once per source file. A family's headers are built by one target; the others of the family
# reuse them, which needs the same compile flags and definitions (GCC ignores, and Clang refuses,
# a precompiled header built with other ones), so every family's reusers are alike by
# construction.
#
#   kv_precompile(<target> <family>)   builds the family's headers for <target> alone
#   kv_reuse_precompiled(<target> <family>)   <target> reuses the family's headers
#
# Families: container and engine (plain C++), protocol (protobuf, no Qt), app (the application
# library), qt_tests (the Qt test executables), plain_tests (the tests without Qt), tools,
# fake_printer and fake_cloud (the gallery and the loopback peers).
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without any.

set(KV_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <limits>
  <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)

set(KV_PCH_container ${KV_PCH_STD} <filesystem> <lzma.h> <nlohmann/json.hpp> <spdlog/spdlog.h>)
set(KV_PCH_engine ${KV_PCH_container} <lcms2.h>)

set(KV_PCH_PROTOBUF
  <google/protobuf/arena.h> <google/protobuf/generated_message_reflection.h>
  <google/protobuf/message.h> <google/protobuf/repeated_field.h>)
set(KV_PCH_protocol ${KV_PCH_STD} ${KV_PCH_PROTOBUF} <printer/proto/k5.pb.h>)

set(KV_PCH_QT_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QEvent> <QFile> <QFileInfo> <QLocale>
  <QObject> <QPointer> <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl>)
set(KV_PCH_QT_WIDGETS
  <QAbstractButton> <QApplication> <QColor> <QComboBox> <QDialog> <QDialogButtonBox> <QFrame>
  <QGridLayout> <QGuiApplication> <QHBoxLayout> <QIcon> <QImage> <QLabel> <QLineEdit>
  <QMouseEvent> <QPainter> <QPainterPath> <QPushButton> <QResizeEvent> <QScrollArea>
  <QScrollBar> <QStackedLayout> <QStyle> <QToolButton> <QVBoxLayout> <QWidget>)
set(KV_PCH_QT_NETWORK <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)

set(KV_PCH_app ${KV_PCH_STD} ${KV_PCH_QT_CORE} ${KV_PCH_QT_WIDGETS} ${KV_PCH_QT_NETWORK}
  ${KV_PCH_PROTOBUF} <printer/proto/k5.pb.h>)
set(KV_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
# The forced include of the Qt tests comes first, as it does without precompiled headers.
set(KV_PCH_qt_tests "${CMAKE_SOURCE_DIR}/tests/support/qtest_in_gtest.h" ${KV_PCH_app}
  ${KV_PCH_GTEST} <QSignalSpy> <QTemporaryDir>)
set(KV_PCH_plain_tests ${KV_PCH_STD} <filesystem> ${KV_PCH_GTEST})
set(KV_PCH_tools ${KV_PCH_app} <QTest>)
set(KV_PCH_fake_cloud ${KV_PCH_STD} ${KV_PCH_QT_CORE} ${KV_PCH_QT_NETWORK} <QTcpServer> <QTcpSocket>)
set(KV_PCH_fake_printer ${KV_PCH_fake_cloud} <QWebSocket> <QWebSocketServer> ${KV_PCH_PROTOBUF}
  <printer/proto/k5.pb.h>)

function(kv_precompile target family)
  if(NOT DEFINED KV_PCH_${family})
    message(FATAL_ERROR "kv_precompile: no precompiled-header family '${family}'")
  endif()
  target_precompile_headers(${target} PRIVATE ${KV_PCH_${family}})
  kv_mark_precompiled(${target} ${family})
endfunction()

# Records the family, so that a forced include the family's headers already carry can step aside.
function(kv_mark_precompiled target family)
  if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set_target_properties(${target} PROPERTIES KV_PCH_FAMILY ${family})
    # GCC 12 keeps the standard library's own silencing of its object-size warnings out of a
    # precompiled header, and so reports their known false positives in inlined std::string
    # code (a concatenation with a literal). A build without precompiled headers keeps them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
    endif()
  endif()
endfunction()

# The owner kv_pch_<family> (kv_add_pch_owner) may be defined later in the tree. Clang checks
# every command-line definition against the header's, so under Clang each target builds its own.
function(kv_reuse_precompiled target family)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    kv_precompile(${target} ${family})
  else()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kv_pch_${family})
    kv_mark_precompiled(${target} ${family})
  endif()
endfunction()

# kv_add_pch_owner(<family> LIBS <targets...> [OPTIONS <compile options...>])
# An object library that only builds a family's headers, with the usage requirements of LIBS, so
# that its flags are those of the family's reusers and nobody waits for a real target to build.
function(kv_add_pch_owner family)
  cmake_parse_arguments(P "" "" "LIBS;OPTIONS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/kv_pch/${family}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the precompiled headers of one family of targets.\n")
  endif()
  add_library(kv_pch_${family} OBJECT ${source})
  target_link_libraries(kv_pch_${family} PRIVATE ${P_LIBS})
  if(P_OPTIONS)
    target_compile_options(kv_pch_${family} PRIVATE ${P_OPTIONS})
  endif()
  kv_precompile(kv_pch_${family} ${family})
endfunction()
