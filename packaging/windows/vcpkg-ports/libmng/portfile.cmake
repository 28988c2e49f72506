# The same sources as the cross-build's (Debian's original tarball of
# libmng 1.0.10), built by packaging/windows/libmng/CMakeLists.txt.
vcpkg_check_linkage(ONLY_STATIC_LIBRARY)
vcpkg_download_distfile(archive
  URLS "https://deb.debian.org/debian/pool/main/libm/libmng/libmng_1.0.10+dfsg.orig.tar.gz"
  FILENAME "libmng_1.0.10+dfsg.orig.tar.gz"
  SHA512 5c1c36fb4b42dce72a03fd29ef7c07cf52ebae33632e256260e6c2e4fa009c2bb14aa80a6f7aba02a8e4acc8c120a6a9936a46e5049d446a6f14e3dc80d5ed48
)
vcpkg_extract_source_archive(source_path ARCHIVE "${archive}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/../../libmng/CMakeLists.txt" DESTINATION "${source_path}")
vcpkg_cmake_configure(SOURCE_PATH "${source_path}")
vcpkg_cmake_install()
file(REMOVE_RECURSE "${CURRENT_PACKAGES_DIR}/debug/include")
vcpkg_install_copyright(FILE_LIST "${source_path}/LICENSE")
