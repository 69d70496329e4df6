; rozaduru.ctl: users of this board who are reached at other TOVE systems.
; One entry a line: the user's name, a comma, the TOVE address of the system
; the user is reached at, with no blanks next to the comma. A semicolon
; starts a comment; letters are taken in upper case. rozaduru re-addresses
; the waiting messages for a listed user. See rozaduru.ctl(5).
JOHN SMITH,DEMO02       ; away for the winter
MARY JONES,DEMO03
