# Every library the build uses, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
find_package(TBB REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)

if(KV_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Svg Test 3DCore 3DRender 3DExtras)
  find_package(Protobuf REQUIRED)
  find_package(LibArchive REQUIRED)
  # QTest names each consumer's source and build folder in a definition, for QFINDTESTDATA, which
  # no test uses; without them every test executable compiles alike and can share precompiled
  # headers.
  get_target_property(_kv_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _kv_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_kv_qt_test_definitions}")
endif()

if(KV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
