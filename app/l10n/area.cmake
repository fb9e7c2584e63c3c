# The localized texts: the JSON tables are turned into the typed AppLocalizations at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_kv_l10n_dir ${CMAKE_CURRENT_SOURCE_DIR}/l10n)
set(_kv_l10n_out ${CMAKE_CURRENT_BINARY_DIR}/generated/l10n)
set(_kv_l10n_generator ${_kv_l10n_dir}/generate_app_localizations.py)
# The generator itself insists on the table of every stored locale.
file(GLOB _kv_l10n_tables CONFIGURE_DEPENDS ${_kv_l10n_dir}/*.json)

add_custom_command(
  OUTPUT ${_kv_l10n_out}/app_localizations.h ${_kv_l10n_out}/app_localizations.cpp
  COMMAND Python3::Interpreter ${_kv_l10n_generator} --tables ${_kv_l10n_dir} --output ${_kv_l10n_out}
  DEPENDS ${_kv_l10n_generator} ${_kv_l10n_tables}
  COMMENT "Generating AppLocalizations from the text tables"
  VERBATIM)

target_sources(kv_app PRIVATE
  ${_kv_l10n_out}/app_localizations.h
  ${_kv_l10n_out}/app_localizations.cpp
  ${_kv_l10n_dir}/app_localizations_delegate.h
  ${_kv_l10n_dir}/app_localizations_delegate.cpp
  ${_kv_l10n_dir}/app_localizations_scope.h
  ${_kv_l10n_dir}/app_localizations_scope.cpp
  ${_kv_l10n_dir}/app_localizations_text.cpp
  ${_kv_l10n_dir}/locale_choice.h
  ${_kv_l10n_dir}/locale_choice.cpp
  ${_kv_l10n_dir}/toolkit_translations.h
  ${_kv_l10n_dir}/toolkit_translations.cpp)
set_source_files_properties(${_kv_l10n_out}/app_localizations.h ${_kv_l10n_out}/app_localizations.cpp
  PROPERTIES SKIP_AUTOGEN ON)
