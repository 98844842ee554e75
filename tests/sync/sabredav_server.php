<?php
// Debian's SabreDAV (the engine of Nextcloud and Baikal) as a calendar server of the tests, run
// by PHP's own server: php -S 127.0.0.1:PORT sabredav_server.php, with ORVENDA_DAV_FOLDER the
// folder of its sqlite database and ORVENDA_DAV_USERS "user:password user:password".

require_once 'Sabre/autoload.php';

class TestUsers extends \Sabre\DAV\Auth\Backend\AbstractBasic {
    private $users;
    public function __construct(array $users) { $this->users = $users; }
    protected function validateUserPass($username, $password) {
        return isset($this->users[$username]) && $this->users[$username] === $password;
    }
}

$folder = getenv('ORVENDA_DAV_FOLDER');
$users = [];
foreach (preg_split('/\s+/', trim(getenv('ORVENDA_DAV_USERS'))) as $pair) {
    [$name, $password] = explode(':', $pair, 2);
    $users[$name] = $password;
}

$pdo = new \PDO('sqlite:' . $folder . '/dav.sqlite');
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
$pdo->exec('PRAGMA busy_timeout = 10000');
if (!$pdo->query("SELECT name FROM sqlite_master WHERE name = 'calendars'")->fetch()) {
    $sql = '/usr/share/doc/php-sabre-dav/examples/sql/';
    $pdo->exec(file_get_contents($sql . 'sqlite.calendars.sql'));
    $pdo->exec('CREATE TABLE principals (id INTEGER PRIMARY KEY ASC, uri TEXT, email TEXT,'
               . ' displayname TEXT, vcardurl TEXT, UNIQUE(uri))');
    $pdo->exec('CREATE TABLE groupmembers (id INTEGER PRIMARY KEY ASC, principal_id INTEGER,'
               . ' member_id INTEGER, UNIQUE(principal_id, member_id))');
    $add = $pdo->prepare('INSERT INTO principals (uri, email, displayname) VALUES (?, ?, ?)');
    foreach (array_keys($users) as $name) {
        $add->execute(['principals/' . $name, $name . '@example.org', $name]);
        $add->execute(['principals/' . $name . '/calendar-proxy-read', null, null]);
        $add->execute(['principals/' . $name . '/calendar-proxy-write', null, null]);
    }
}

$principals = new \Sabre\DAVACL\PrincipalBackend\PDO($pdo);
$calendars = new \Sabre\CalDAV\Backend\PDO($pdo);
$server = new \Sabre\DAV\Server([
    new \Sabre\CalDAV\Principal\Collection($principals),
    new \Sabre\CalDAV\CalendarRootNode($principals, $calendars),
]);
$server->setBaseUri('/');
$server->addPlugin(new \Sabre\DAV\Auth\Plugin(new TestUsers($users), 'SabreDAV'));
$server->addPlugin(new \Sabre\DAVACL\Plugin());
$server->addPlugin(new \Sabre\CalDAV\Plugin());
$server->exec();
