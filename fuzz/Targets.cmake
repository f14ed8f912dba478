# The fuzz targets (fuzz/targets/<name>.cpp, seeds in fuzz/corpus/<name>/) and the libraries each
# needs. Used by the libFuzzer build (fuzz/, clang) and by the corpus replay that every regular
# build runs as tests (tests/fuzz-corpus).
set(ARDENTIX_FUZZ_TARGETS
  fuzz_bundle fuzz_portal_answers fuzz_model_answers fuzz_cache_files fuzz_texture fuzz_json fuzz_settings fuzz_script)
set(ARDENTIX_FUZZ_DEPS_fuzz_bundle ardentix_platform_bundle ardentix_lumeo)
set(ARDENTIX_FUZZ_DEPS_fuzz_portal_answers ardentix_session)
set(ARDENTIX_FUZZ_DEPS_fuzz_model_answers ardentix_lumeo)
set(ARDENTIX_FUZZ_DEPS_fuzz_cache_files ardentix_bundles)
set(ARDENTIX_FUZZ_DEPS_fuzz_texture ardentix_platform_render ardentix_platform_texcodec)
set(ARDENTIX_FUZZ_DEPS_fuzz_json ardentix_platform_json)
set(ARDENTIX_FUZZ_DEPS_fuzz_settings ardentix_config)
set(ARDENTIX_FUZZ_DEPS_fuzz_script ardentix_app_viewer)
