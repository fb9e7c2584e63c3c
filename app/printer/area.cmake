# app/printer: the protocol as its own static library (no widgets, testable without a window),
# everything else of the area straight into App.

# kvprotocol: the generated messages and the code that builds, parses, writes and logs them.
file(GLOB KV_PROTO_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/printer/proto/*.proto)
file(GLOB KV_PROTOCOL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/printer/protocol/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/printer/protocol/*.h)
add_library(kvprotocol STATIC ${KV_PROTOCOL_SOURCES} ${KV_PROTO_FILES})
set_target_properties(kvprotocol PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
# Included from app/CMakeLists.txt, so protobuf_generate roots imports and outputs at app/:
# the generated headers are "printer/proto/k5.pb.h" and so on.
set(KV_PROTO_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/proto_gen)
file(MAKE_DIRECTORY ${KV_PROTO_GEN_DIR})
protobuf_generate(TARGET kvprotocol LANGUAGE cpp PROTOC_OUT_DIR ${KV_PROTO_GEN_DIR})
target_include_directories(kvprotocol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${KV_PROTO_GEN_DIR})
# The container library gives the one repair of ill-formed UTF-8 (utf8_lossy).
target_link_libraries(kvprotocol PUBLIC protobuf::libprotobuf PRIVATE nlohmann_json::nlohmann_json korvane_container)
# Generated code is not ours to warn about.
get_target_property(_kv_proto_srcs kvprotocol SOURCES)
list(FILTER _kv_proto_srcs INCLUDE REGEX "\\.pb\\.cc$")
set_source_files_properties(${_kv_proto_srcs} PROPERTIES COMPILE_OPTIONS "-w")
kv_precompile(kvprotocol protocol)
target_link_libraries(kv_app PUBLIC kvprotocol)

include(${CMAKE_CURRENT_SOURCE_DIR}/printer/simulation/simulation.cmake)

# The rest of app/printer (printer model, links, simulated printer) is picked up by folder.
file(GLOB_RECURSE _kv_printer_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/printer/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/printer/*.h)
list(FILTER _kv_printer_sources EXCLUDE REGEX "/printer/(proto|protocol|simulation/core)/")
target_sources(kv_app PRIVATE ${_kv_printer_sources})
