<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Extrato_Teste</name>
    <message>
        <source>Conciliada</source>
        <translation>Conciliada</translation>
    </message>
    <message>
        <source>Sem mapeamento</source>
        <translation>Sin mapeo</translation>
    </message>
    <message>
        <source>Ambígua</source>
        <translation>Ambigua</translation>
    </message>
    <message>
        <source>Sem código de crédito</source>
        <translation>Sin código de crédito</translation>
    </message>
    <message>
        <source>Sem código de débito</source>
        <translation>Sin código de débito</translation>
    </message>
    <message>
        <source>Texto Iniciado Por</source>
        <translation>Texto Iniciado Por</translation>
    </message>
    <message>
        <source>Texto Exato</source>
        <translation>Texto Exacto</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Valor</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>C/D</source>
        <translation>C/D</translation>
    </message>
    <message>
        <source>Histórico do Extrato</source>
        <translation>Histórico del Extracto</translation>
    </message>
    <message>
        <source>Situação</source>
        <translation>Situación</translation>
    </message>
    <message>
        <source>Mapeamento</source>
        <translation>Mapeo</translation>
    </message>
    <message>
        <source>Hist. Bancário</source>
        <translation>Hist. Bancario</translation>
    </message>
    <message>
        <source>Testar Extrato - Banco %1</source>
        <translation>Probar Extracto - Banco %1</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>&amp;Abrir...</source>
        <translation>&amp;Abrir...</translation>
    </message>
    <message>
        <source>Abre um extrato do banco em OFX</source>
        <translation>Abre un extracto del banco en OFX</translation>
    </message>
    <message>
        <source>Adicionar &amp;Mapeamento</source>
        <translation>Agregar &amp;Mapeo</translation>
    </message>
    <message>
        <source>Cria um mapeamento com o texto da linha sem mapeamento</source>
        <translation>Crea un mapeo con el texto de la línea sin mapeo</translation>
    </message>
    <message>
        <source>Nenhum extrato aberto. Use "Abrir..." para escolher um arquivo OFX.</source>
        <translation>Ningún extracto abierto. Use "Abrir..." para elegir un archivo OFX.</translation>
    </message>
    <message>
        <source>Extrato: %1 (OFX %2)</source>
        <translation>Extracto: %1 (OFX %2)</translation>
    </message>
    <message>
        <source>Abrir extrato</source>
        <translation>Abrir extracto</translation>
    </message>
    <message>
        <source>Extratos OFX (*.ofx *.OFX);;Todos os arquivos (*)</source>
        <translation>Extractos OFX (*.ofx *.OFX);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>Conta</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>cartão %1</source>
        <translation>tarjeta %1</translation>
    </message>
    <message>
        <source>%1 de %2 lançamentos lidos: %3 conciliada(s), %4 sem mapeamento, %5 ambígua(s), %6 sem código do lado</source>
        <translation>%1 de %2 movimientos leídos: %3 conciliada(s), %4 sin mapeo, %5 ambigua(s), %6 sin código del lado</translation>
    </message>
    <message>
        <source>Lendo o extrato...</source>
        <translation>Leyendo el extracto...</translation>
    </message>
    <message>
        <source>&amp;Cancelar</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message>
        <source>Testar Extrato</source>
        <translation>Probar Extracto</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cierra la pantalla</translation>
    </message>
</context>
</TS>
