# kvsimulation: the simulated printer's state machine, on the protocol alone (no Qt), so that
# the in-process simulated printer and the fake printer test peer share it.
file(GLOB KV_SIMULATION_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/printer/simulation/core/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/printer/simulation/core/*.h)
add_library(kvsimulation STATIC ${KV_SIMULATION_SOURCES})
set_target_properties(kvsimulation PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_link_libraries(kvsimulation PUBLIC kvprotocol korvane_container)
kv_precompile(kvsimulation protocol)
target_link_libraries(kv_app PUBLIC kvsimulation)
