# The Debian package: cpack -G DEB in a build folder (after the build) makes lendora_VERSION_ARCH.deb
# of what the install() rules name: the programs under /usr/bin, the menu entries and icons, the
# manual page of lendoractl and the package's documents. An installed copy writes nothing under
# /usr (see db/paths.cpp: it keeps its data in the per-user folder).

# The manual page of lendoractl, made from its own help text whenever lendoractl changes.
set(LENDORA_MANPAGE ${PROJECT_BINARY_DIR}/share/man/lendoractl.1.gz)
add_custom_command(OUTPUT ${LENDORA_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -DLENDORACTL=$<TARGET_FILE:lendoractl> -DVERSION=${PROJECT_VERSION}
            -DOUT=${LENDORA_MANPAGE} -P ${PROJECT_SOURCE_DIR}/cmake/LendoraManPage.cmake
    DEPENDS lendoractl ${PROJECT_SOURCE_DIR}/cmake/LendoraManPage.cmake
    COMMENT "Writing the manual page of lendoractl")
# The package's change log, compressed reproducibly (gzip -n) as Debian wants it.
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog.in ${PROJECT_BINARY_DIR}/share/doc/changelog)
set(LENDORA_CHANGELOG ${PROJECT_BINARY_DIR}/share/doc/changelog.gz)
add_custom_command(OUTPUT ${LENDORA_CHANGELOG}
    COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/share/doc/changelog > ${LENDORA_CHANGELOG}
    DEPENDS ${PROJECT_BINARY_DIR}/share/doc/changelog VERBATIM)
add_custom_target(lendora_package_files ALL DEPENDS ${LENDORA_MANPAGE} ${LENDORA_CHANGELOG})

install(FILES ${LENDORA_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright ${LENDORA_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lendora)

# cpack installs what the build made; it does not build the whole tree again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lendora)
set(CPACK_PACKAGE_VENDOR "Lendora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lendora developers <maintainers@lendora.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, as dpkg-shlibdeps finds them, and the Qt plug-ins they load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, libqt6svg6")
# pg_dump and pg_restore for the server's backups; the desks' Chinese font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, fonts-noto-cjk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library lending and cataloguing desks / 图书借阅与编目")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lendora is the lending desk of a small library: readers, lending, returning
and renewing with rent and fines, the catalogue, statistics, printing, Excel
import, backups. Catalix is the cataloguing desk: an ISBN becomes a MARC
record from a web catalogue and a numbered book. lendoractl runs the same
work from scripts and nightly jobs. One database: an embedded file or a
PostgreSQL server for several desks.
Lendora 图书借阅：读者、借书、还书、续借、租金与罚款、馆藏、统计、打印、
Excel 导入与数据备份。Catalix 图书编目：按 ISBN 从网上书目取得 MARC
记录并编号入藏。lendoractl 供脚本与每晚的定时任务使用。")
include(CPack)
