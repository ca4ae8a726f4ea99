# Two Debian packages from the one build, one per install component (packaging/CMakeLists.txt):
# `cpack` in the build directory writes velto_VERSION-REVISION_ARCH.deb and
# velto-relay_VERSION-REVISION_ARCH.deb into packages/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELTO_PACKAGE_REVISION})
set(CPACK_PACKAGE_VENDOR "Velto maintainers")
set(CPACK_PACKAGE_CONTACT "Velto maintainers <maintainers@velto.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Packages are made of what the build made: cpack (and the install target) start no build of their
# own, which in the test build would be every test program.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

find_program(DPKG dpkg REQUIRED)
execute_process(COMMAND ${DPKG} --print-architecture
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL velto velto-relay)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE velto)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELTO_INVITE_LINK_BASE})
# dpkg-shlibdeps reads the libraries each binary links and names the packages that hold them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_VELTO_PACKAGE_NAME velto)
# Without a colour emoji font every emoji shows as an empty box.
set(CPACK_DEBIAN_VELTO_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_COMPONENT_VELTO_DESCRIPTION "end-to-end encrypted messenger for the desktop
Velto is a messenger whose direct messages are sealed on this computer before
they leave it, so the relay that carries them only ever sees ciphertext.
Messages in servers (guilds) are readable by the relay.

This package holds the desktop program with its menu entry, icons and
AppStream metadata. A password the user asks it to remember is kept in the
desktop keyring (Secret Service).")

set(CPACK_DEBIAN_VELTO-RELAY_PACKAGE_NAME velto-relay)
# The maintainer scripts make the system user with adduser; deb-systemd-helper, which enables the
# unit, is essential.
set(CPACK_DEBIAN_VELTO-RELAY_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_VELTO-RELAY_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/relay/conffiles ${PROJECT_SOURCE_DIR}/packaging/relay/postinst
  ${PROJECT_SOURCE_DIR}/packaging/relay/prerm ${PROJECT_SOURCE_DIR}/packaging/relay/postrm)
set(CPACK_COMPONENT_VELTO-RELAY_DESCRIPTION "relay server for the Velto messenger
The relay carries the messages of Velto clients over WebSocket: it signs users
in, keeps their encrypted direct messages and their servers' channels in
SQLite or PostgreSQL, and delivers them.

This package runs it as the systemd service velto-relay.service under its own
system user, configured by /etc/velto-relay/relay.toml, with its database in
/var/lib/velto-relay. A health check and Prometheus metrics are served on
loopback.")

include(CPack)

# The files cpack writes, for the tests that check them.
foreach(package velto velto-relay)
  list(APPEND VELTO_PACKAGE_FILES
    ${CPACK_PACKAGE_DIRECTORY}/${package}_${PROJECT_VERSION}-${VELTO_PACKAGE_REVISION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
endforeach()
